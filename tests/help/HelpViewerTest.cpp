// The help viewer and the about box, driven by mouse clicks: which page each topic shows, the topics that
// keep the page, the resize rule, the link that opens the web page without closing the box; and the
// installed pages themselves: every link and picture in them leads to a file that is there.
#include "help/FrmHelp.h"
#include "help/HelpTopics.h"
#include "help/frmabout.h"
#include "widgets/Twips.h"
#include "support/GLTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

namespace morvane {
namespace {

const QString PagesFolder = QStringLiteral(MORVANE_BINARY_DIR "/bin");

class HelpViewer : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    static QTreeWidgetItem* Topic(FrmHelp& help, const QString& text) {
        const QList<QTreeWidgetItem*> found =
            help.TrView1()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    static void Click(FrmHelp& help, QTreeWidgetItem* item) {
        help.TrView1()->scrollToItem(item);
        const QRect place = help.TrView1()->visualItemRect(item);
        QTest::mouseClick(help.TrView1()->viewport(), Qt::LeftButton, {}, place.center());
    }
};

TEST_F(HelpViewer, StartsWithTheRootCollapsedAndTheIntroduction) {
    FrmHelp help(PagesFolder);
    help.show();
    ASSERT_EQ(help.TrView1()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = help.TrView1()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Contents");
    EXPECT_FALSE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 15);
    EXPECT_EQ(root->child(0)->text(0), "Introduction");
    EXPECT_EQ(root->child(12)->text(0), "Menu Options");
    EXPECT_EQ(root->child(14)->text(0), "");
    EXPECT_EQ(help.CurrentPage(), "mv1.htm");
    EXPECT_EQ(help.WebBrowser1()->source(), QUrl(QStringLiteral("file://") + PagesFolder + "/mv1.htm"));
    EXPECT_EQ(help.windowTitle(), "Help");
}

TEST_F(HelpViewer, EachTopicShowsItsPageAndTheOthersKeepThePageShown) {
    FrmHelp help(PagesFolder);
    help.show();
    QTreeWidgetItem* root = help.TrView1()->topLevelItem(0);
    Click(help, root); // selecting the root shows nothing new
    EXPECT_EQ(help.CurrentPage(), "mv1.htm");
    root->setExpanded(true);

    for (const HelpTopic& topic : HelpTopics) {
        if (!topic.page)
            continue;
        SCOPED_TRACE(topic.text);
        Click(help, Topic(help, QString::fromLatin1(topic.text)));
        EXPECT_EQ(help.CurrentPage(), QString::fromLatin1(topic.page));
    }
    Click(help, Topic(help, QStringLiteral("Menu Options")));
    EXPECT_EQ(help.CurrentPage(), "mv14.htm");
    Click(help, root->child(14)); // the empty last topic
    EXPECT_EQ(help.CurrentPage(), "mv14.htm");
    Click(help, root);
    EXPECT_EQ(help.CurrentPage(), "mv14.htm");
}

TEST_F(HelpViewer, ThePageViewTakesWhatTheTreeLeaves) {
    FrmHelp help(PagesFolder);
    help.show();
    const QSize treeSize = help.TrView1()->size();
    help.resize(TwipsToPixels(16215), TwipsToPixels(9000));
    QApplication::processEvents();
    EXPECT_EQ(help.WebBrowser1()->width(), TwipsToPixels(12730));
    EXPECT_EQ(help.WebBrowser1()->height(), TwipsToPixels(PixelsToTwips(help.height()) - 150));
    EXPECT_EQ(help.TrView1()->size(), treeSize);
    help.resize(TwipsToPixels(2000), TwipsToPixels(100)); // narrower than the tree: no room, no negative size
    QApplication::processEvents();
    EXPECT_EQ(help.WebBrowser1()->width(), 0);
    EXPECT_EQ(help.WebBrowser1()->height(), 0);
}

TEST_F(HelpViewer, AMissingPageIsReportedInTheView) {
    FrmHelp help(QDir::tempPath() + "/no-such-help-folder");
    EXPECT_TRUE(help.WebBrowser1()->toPlainText().contains("Page not found"));
}

// Every page the tree names (and page 13, reached by links) is installed, and every link and picture in
// every page leads to a file beside it or to the web.
TEST_F(HelpViewer, EveryPageLinkAndPictureResolves) {
    const QDir folder(PagesFolder);
    QStringList pages;
    for (int number = 1; number <= 15; ++number)
        pages << QStringLiteral("mv%1.htm").arg(number);
    const QRegularExpression reference(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                       QRegularExpression::CaseInsensitiveOption);
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QFile file(folder.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains("<h1", Qt::CaseInsensitive));
        for (const QRegularExpressionMatch& match : reference.globalMatch(html)) {
            const QString target = match.captured(1);
            if (target.startsWith("https://") || target.startsWith("http://") || target.startsWith("mailto:"))
                continue;
            const QString path = target.section('#', 0, 0);
            if (path.isEmpty())
                continue; // a link within the page
            EXPECT_TRUE(folder.exists(path)) << target.toStdString();
        }
    }
}

TEST_F(HelpViewer, TheAboutLinkOpensTheWebPageAndAClickElsewhereClosesTheBox) {
    QStringList opened;
    frmabout about(frmabout::Size::Designed, [&](const QString& address) { opened << address; });
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.size(), QSize(TwipsToPixels(7440), TwipsToPixels(3705)));

    QTest::mouseClick(about.Label1(), Qt::LeftButton, {}, about.Label1()->rect().center());
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(MakerWebAddress)});
    EXPECT_TRUE(about.isVisible());

    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(opened.size(), 1);

    frmabout large(frmabout::Size::LargeFonts, [](const QString&) {});
    EXPECT_EQ(large.size(), QSize(TwipsToPixels(5976), TwipsToPixels(2964)));
}

} // namespace
} // namespace morvane
