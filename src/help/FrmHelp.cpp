/*
 * Builds the help window: a topic tree on the left and a text browser on the right, both placed by
 * twip measures converted to pixels. A click on a tree item looks up its text with
 * HelpPageOfTopic, and ShowPage loads that page as a local file from appPath. A resize gives the
 * browser whatever the tree column and the bottom margin leave. HelpBrowser replaces any missing
 * local HTML page with a short "Page not found" page.
 */
#include "help/FrmHelp.h"

#include "help/HelpTopics.h"
#include "widgets/Twips.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QTreeWidget>

#include <algorithm>

namespace morvane {

namespace {

// Every size and position here is in twips and goes through TwipsToPixels, so the layout follows
// the screen's resolution.
constexpr int WindowWidthTwips = 16215, WindowHeightTwips = 9765;
constexpr int TreeLeftTwips = 165, TreeTopTwips = 120, TreeWidthTwips = 3030, TreeHeightTwips = 9555;
constexpr int BrowserLeftTwips = 3270, BrowserTopTwips = 45, BrowserWidthTwips = 12930,
              BrowserHeightTwips = 9555;
// What the page view leaves of the window: the tree's column on the left, a margin below.
constexpr int BrowserWidthMarginTwips = 3485, BrowserHeightMarginTwips = 150;

// Each item stores its topic key under this role, but the click handler finds pages by the item's
// text, not by this key.
constexpr int TopicKeyRole = Qt::UserRole;

QRect TwipsRect(int left, int top, int width, int height) {
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// A page that is not there is reported in the view itself, as a browser would.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Only HTML documents on the local disk that do not exist are replaced; images, remote
    // addresses and existing pages take the normal path.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::HtmlResource && name.isLocalFile() &&
            !QFileInfo::exists(name.toLocalFile())) {
            return QStringLiteral(
                       "<html><body><h2>Page not found</h2><p>The help page <code>%1</code> is not "
                       "installed.</p></body></html>")
                .arg(name.toLocalFile().toHtmlEscaped());
        }
        return QTextBrowser::loadResource(type, name);
    }
};

} // namespace

// Qt::Window makes this a top-level window even when a parent is given.
FrmHelp::FrmHelp(const QString& appPath, QWidget* parent)
    : QWidget(parent, Qt::Window), appPath_(appPath), TrView1_(new QTreeWidget(this)),
      WebBrowser1_(new HelpBrowser(this)) {
    setWindowTitle(QStringLiteral("Help"));
    // A filled white palette gives the area outside the tree and the browser a white background.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    TrView1_->setObjectName(QStringLiteral("TrView1"));
    TrView1_->setHeaderHidden(true);
    TrView1_->setGeometry(TwipsRect(TreeLeftTwips, TreeTopTwips, TreeWidthTwips, TreeHeightTwips));
    WebBrowser1_->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1_->setGeometry(
        TwipsRect(BrowserLeftTwips, BrowserTopTwips, BrowserWidthTwips, BrowserHeightTwips));
    // Links to the web open in the desktop's browser; links between pages stay here.
    WebBrowser1_->setOpenExternalLinks(true);

    BuildTree();
    // The clicked item passed by the signal is ignored; the handler reads the current selection
    // instead.
    connect(TrView1_, &QTreeWidget::itemClicked, this, [this] { TrView1_Click(); });
    resize(TwipsToPixels(WindowWidthTwips), TwipsToPixels(WindowHeightTwips));
    // The first page is loaded at once, so the browser is never empty when the window opens.
    ShowPage(QString::fromLatin1(HelpFirstPage));
}

void FrmHelp::BuildTree() {
    auto* root = new QTreeWidgetItem(TrView1_, {QString::fromLatin1(HelpRootTopic.text)});
    root->setData(0, TopicKeyRole, QString::fromLatin1(HelpRootTopic.key));
    for (const HelpTopic& topic : HelpTopics) {
        auto* item = new QTreeWidgetItem(root, {QString::fromLatin1(topic.text)});
        item->setData(0, TopicKeyRole, QString::fromLatin1(topic.key));
    }
    // The tree starts collapsed, so only "Contents" shows until the user opens it.
    root->setExpanded(false);
}

void FrmHelp::TrView1_Click() {
    const QList<QTreeWidgetItem*> selected = TrView1_->selectedItems();
    if (selected.isEmpty())
        return;
    // "Contents" and the last topic, which has empty text, have no page, so clicking them leaves
    // the current page in place.
    if (const std::optional<QString> page = HelpPageOfTopic(selected.front()->text(0)))
        ShowPage(*page);
}

void FrmHelp::ShowPage(const QString& page) {
    WebBrowser1_->setSource(HelpPageAddress(appPath_, page));
}

QString FrmHelp::CurrentPage() const {
    // Only the file name of the source path is returned, such as "mv1.htm", without its folder.
    return QFileInfo(WebBrowser1_->source().toLocalFile()).fileName();
}

void FrmHelp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page view takes what the tree leaves; a window narrower than the tree gives it no room at all.
    const int browserWidth = std::max(0, PixelsToTwips(width()) - BrowserWidthMarginTwips);
    const int browserHeight = std::max(0, PixelsToTwips(height()) - BrowserHeightMarginTwips);
    WebBrowser1_->resize(TwipsToPixels(browserWidth), TwipsToPixels(browserHeight));
}

} // namespace morvane
