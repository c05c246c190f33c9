// The main window's layout in twips: every window's place per mode, the view's width around the narrow
// edge, the left column closed and opened, the panels' two states and their re-stacking, and the hover
// colours of the mode bar and the panel titles. No 3D device is needed: the layout places the view's
// window whether or not it draws.
#include "avatar_view/ViewFrame.h"
#include "avatar_view/frmspeech.h"
#include "panels/CollapsiblePanel.h"
#include "shell/MDIForm1.h"
#include "shell/ShellState.h"
#include "shell/frmback.h"
#include "shell/frmcount.h"
#include "shell/frmleft.h"
#include "speech/frmplay.h"
#include "speech/frmtalk.h"
#include "support/GLTestSupport.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The client area's design size in twips. At 15 twips per pixel (96 dpi) this is 1056 × 700
// pixels.
constexpr int ClientWidth = 15840, ClientHeight = 10500;

class Layout : public ::testing::Test {
protected:
    // The globals are shared state that outlives each test, so they are reset before the form is
    // built. The bars are shown and "studio" is applied through kp_mode and st_mode while
    // LeftColumnOpen is still false, and the column is marked open only afterwards.
    void SetUp() override {
        EnsureApplication();
        ASSERT_DOUBLE_EQ(ScreenDotsPerInch(), 96.0) << "the tables are for 15 twips per pixel";
        CurrentMode = "";
        LeftColumnOpen = false;
        Talking = false;
        ViewMaximized = false;
        form_ = std::make_unique<MDIForm1>();
        form_->show();
        ResizeClient(ClientWidth, ClientHeight);
        form_->ModeBar()->show();
        form_->LeftStrip()->show();
        CurrentMode = "studio";
        form_->ModeBar()->kp_mode();
        form_->st_mode();
        LeftColumnOpen = true;
    }
    // Resets the globals so the next test starts from the same state.
    void TearDown() override {
        form_.reset();
        CurrentMode = "";
        LeftColumnOpen = Talking = ViewMaximized = false;
    }
    // The window height adds the menu bar so that the client area, not the whole window, gets the
    // requested size. Values that are multiples of 15 round-trip exactly, e.g. 7875 twips is 525
    // px and back.
    void ResizeClient(int widthTwips, int heightTwips) {
        form_->resize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips) + form_->menuBar()->height());
        QApplication::processEvents();
        ASSERT_EQ(PixelsToTwips(form_->Client()->width()), widthTwips);
        ASSERT_EQ(PixelsToTwips(form_->Client()->height()), heightTwips);
    }
    QRect At(QWidget* window) const { return TwipsGeometry(window); }
    QRect At(PanelKind kind) const { return TwipsGeometry(form_->Panel(kind)); }
    CollapsiblePanel* Panel(PanelKind kind) const { return form_->Panel(kind); }
    // A click on the mode bar's label with this caption.
    void ClickMode(const QString& caption) {
        // Returns at the first label whose text equals the caption. FAIL is reached only when none
        // does, and it ends this helper, not the calling test.
        for (QLabel* label : form_->ModeBar()->findChildren<QLabel*>())
            if (label->text() == caption)
                return QTest::mouseClick(label, Qt::LeftButton);
        FAIL() << "no label " << caption.toStdString();
    }
    std::unique_ptr<MDIForm1> form_;
};

TEST_F(Layout, EveryWindowStandsWhereTheLayoutPutsItAtTheDesignSize) {
    struct Row {
        const char* name;
        QWidget* window;
        QRect expected;
    };
    // Rectangles are {left, top, width, height} in twips. The view's left edge plus its width
    // (4025 + 7995) is where the View panel starts. Lights starts 50 twips further left, and the
    // talk bar sits at the view's bottom, 1305 + 5725 = 7030.
    const Row rows[] = {
        {"mode bar", form_->ModeBar(), {0, 0, 15820, 1275}},
        {"left strip", form_->LeftStrip(), {0, 1275, 255, 9225}},
        {"view", form_->AvatarView(), {4025, 1305, 7995, 5725}},
        {"Scene", Panel(PanelKind::Scene), {255, 1275, 3720, 660}},
        {"Title", Panel(PanelKind::Title), {255, 1275, 3720, 825}},
        {"Speech", Panel(PanelKind::Speech), {255, 1275, 3720, 825}},
        {"Avatar", Panel(PanelKind::Avatar), {255, 2100, 3720, 825}},
        {"View", Panel(PanelKind::View), {12020, 1275, 3720, 810}},
        {"Lights", Panel(PanelKind::Lights), {11970, 2085, 3720, 750}},
        {"Text", Panel(PanelKind::Text), {12020, 2835, 3720, 825}},
        {"talk bar", form_->TalkBar(), {4025, 7030, 5505, 660}},
        {"script editor", form_->ScriptEditor(), {4025, 7040, 7995, 3460}},
        {"elapsed time", form_->ElapsedTime(), {9535, 7030, 1800, 660}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(At(row.window), row.expected) << row.name;
    // The strip's button is centred vertically; 9225 / 2 truncates to 4612.
    EXPECT_EQ(TwipsGeometry(form_->LeftStrip()->Image1()).top(), 9225 / 2);
}

TEST_F(Layout, EachModeShowsHidesOrLeavesItsWindowsAndSetsTheMenus) {
    // Columns: view, Scene, View, Lights, Speech, Avatar, Title, Text, editor, talk bar, elapsed time.
    struct Row {
        const char* label;
        const char* mode;
        const char* shown;
        bool talkMenu;
        bool newEnabled;
    };
    // Walked in this order so that each "leave as it was" column meets a window the previous mode set.
    const Row rows[] = {
        {"Talk", "broadcast", "10100000011", true, false},
        {"Editor", "design", "10110011110", false, true},
        {"Control", "control", "10111100110", false, true},
        {"Scene", "studio", "11100000000", false, true},
    };
    // Each character of shown is '1' or '0' for one window in the column order above. For
    // "broadcast", "10100000011" means the view, the View panel, the talk bar and the elapsed time
    // are visible.
    for (const Row& row : rows) {
        ClickMode(row.label);
        EXPECT_EQ(CurrentMode, row.mode);
        QWidget* const windows[] = {
            form_->AvatarView(),      Panel(PanelKind::Scene),  Panel(PanelKind::View),
            Panel(PanelKind::Lights), Panel(PanelKind::Speech), Panel(PanelKind::Avatar),
            Panel(PanelKind::Title),  Panel(PanelKind::Text),   form_->ScriptEditor(),
            form_->TalkBar(),         form_->ElapsedTime()};
        std::string shown;
        for (QWidget* window : windows)
            shown += window->isVisible() ? '1' : '0';
        EXPECT_EQ(shown, row.shown) << row.mode;
        EXPECT_EQ(form_->TalkMenu()->menuAction()->isEnabled(), row.talkMenu) << row.mode;
        EXPECT_EQ(form_->NewAction()->isEnabled(), row.newEnabled) << row.mode;
        // Exactly one mode action, the current one, must be checked.
        for (const char* mode : {"studio", "design", "control", "broadcast"})
            EXPECT_EQ(form_->ModeAction(mode)->isChecked(), std::string(mode) == row.mode) << row.mode;
    }
}

TEST_F(Layout, EditorAfterATalkBringsTheScriptBackAndEndsTheTalk) {
    form_->ModeAction("broadcast")->trigger();
    form_->ScriptEditor()->Text1()->setPlainText(QStringLiteral("Hello"));
    // Three lambdas that do nothing let mnuauto_Click start a talk in the test.
    form_->SetSpeechCommands({[] {}, [] {}, [] {}});
    form_->mnuauto_Click();
    EXPECT_TRUE(Talking);
    EXPECT_FALSE(form_->ScriptEditor()->isVisible());
    form_->ModeAction("design")->trigger();
    EXPECT_TRUE(form_->ScriptEditor()->isVisible());
    EXPECT_TRUE(form_->TalkBar()->isVisible()) << "the talk bar stays where it was";
    EXPECT_FALSE(Talking);
    EXPECT_TRUE(form_->ModeAction("design")->isChecked());

    form_->ModeAction("broadcast")->trigger();
    form_->mnuauto_Click();
    form_->ModeAction("studio")->trigger();
    // Scene keeps Talking true but hides the talk bar, and Control then ends the talk.
    EXPECT_TRUE(Talking) << "Scene leaves the talk on";
    EXPECT_FALSE(form_->TalkBar()->isVisible());
    form_->ModeAction("control")->trigger();
    EXPECT_FALSE(Talking);
}

TEST_F(Layout, TheViewWidthAroundTheNarrowEdge) {
    struct Row {
        int clientWidth;
        int viewWidth;
    };
    // 3720 + 255 + 3720 + 150 + 20: below 7865 the columns leave too little and the view gets 600.
    const Row rows[] = {{7500, 600}, {7860, 600}, {7875, 30}, {7890, 45}, {9000, 1155}, {15840, 7995}};
    // The view's width is the client width less 7845 (3720 + 255 + 3720 + 150), e.g. 9000 gives
    // 1155. Once that would fall under 20, i.e. a client width under 7865, the view is 600 wide
    // instead.
    for (const Row& row : rows) {
        ResizeClient(row.clientWidth, ClientHeight);
        const QRect view = At(form_->AvatarView());
        EXPECT_EQ(view.width(), row.viewWidth) << row.clientWidth;
        EXPECT_EQ(view.left(), 4025) << row.clientWidth;
        // The View panel starts at the view's right edge, and Lights starts 50 twips further left,
        // inside the view.
        EXPECT_EQ(At(PanelKind::View).left(), 4025 + row.viewWidth) << row.clientWidth;
        EXPECT_EQ(At(PanelKind::Lights).left(), 4025 + row.viewWidth - 50) << row.clientWidth;
        // The mode bar spans the client width less 20 at every width.
        EXPECT_EQ(At(form_->ModeBar()).width(), row.clientWidth - 20);
    }
}

TEST_F(Layout, TheViewHeightFollowsTheMainWindow) {
    const struct {
        int clientHeight;
        int viewHeight;
    } rows[] = {{10500, 5725}, {9000, 4225}, {4770, 700}, {3000, 700}, {1305, 700}};
    // The view's height is the client height less 4775, e.g. 9000 gives 4225, with 700 as the
    // minimum. The talk bar always starts right under the view.
    for (const auto& row : rows) {
        ResizeClient(ClientWidth, row.clientHeight);
        EXPECT_EQ(At(form_->AvatarView()).height(), row.viewHeight) << row.clientHeight;
        EXPECT_EQ(At(form_->TalkBar()).top(), 1305 + row.viewHeight) << row.clientHeight;
    }
}

TEST_F(Layout, TheLeftColumnClosesAndOpensWithTheModeChosenMeanwhile) {
    PictureButton* button = form_->LeftStrip()->Image1();
    // Closing the column hides the left panels and widens the view to 405 + 11865 = 12270, which
    // is where the right panels move.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(LeftColumnOpen);
    EXPECT_EQ(button->PictureName(), frmleft::ClosedPicture);
    EXPECT_FALSE(Panel(PanelKind::Scene)->isVisible());
    EXPECT_EQ(At(form_->AvatarView()), QRect(405, 1305, 11865, 5725));
    EXPECT_EQ(At(PanelKind::View).left(), 12270);
    EXPECT_EQ(At(PanelKind::Lights).left(), 12270);

    // While the column is closed, a mode click changes CurrentMode but leaves the left panels, the
    // checked action and the label colour as they were.
    const QColor sceneColour = form_->ModeBar()->LabelColour("studio");
    ClickMode("Control");
    EXPECT_EQ(CurrentMode, "control");
    EXPECT_FALSE(Panel(PanelKind::Speech)->isVisible()) << "nothing changes while the column is closed";
    EXPECT_TRUE(form_->ModeAction("studio")->isChecked());
    EXPECT_EQ(form_->ModeBar()->LabelColour("studio"), sceneColour);

    // Reopening applies the mode chosen meanwhile to the left panels only. The view starts at
    // 4125, and its width of 8145 still ends at 12270.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(LeftColumnOpen);
    EXPECT_EQ(button->PictureName(), frmleft::OpenPicture);
    EXPECT_TRUE(Panel(PanelKind::Speech)->isVisible());
    EXPECT_TRUE(Panel(PanelKind::Avatar)->isVisible());
    EXPECT_FALSE(Panel(PanelKind::Scene)->isVisible());
    EXPECT_FALSE(Panel(PanelKind::Lights)->isVisible()) << "the rest is the earlier mode's layout";
    EXPECT_EQ(At(form_->AvatarView()), QRect(4125, 1305, 8145, 5725));
    EXPECT_EQ(At(PanelKind::View).left(), 12270);
    EXPECT_EQ(At(PanelKind::Lights).left(), 12270);
}

TEST_F(Layout, EveryPanelExpandsAndCollapsesToItsOwnGeometry) {
    struct Row {
        PanelKind kind;
        const char* mode;
        int expandedHeight, shapeHeight;
        HorizontalLine bottom;
        VerticalLine right;
        int collapsedHeight;
        HorizontalLine collapsedBottom;
        VerticalLine collapsedRight;
    };
    const Row rows[] = {
        {PanelKind::View,
         "Scene",
         5100,
         4365,
         {330, 3540, 4905},
         {3525, 540, 4905},
         825,
         {315, 3525, 600},
         {3525, 540, 615}},
        {PanelKind::Lights,
         "Editor",
         1575,
         750,
         {315, 3525, 1290},
         {3525, 540, 1305},
         825,
         {315, 3525, 615},
         {3525, 540, 615}},
        {PanelKind::Text,
         "Editor",
         4125,
         3285,
         {315, 3540, 3825},
         {3525, 540, 3825},
         825,
         {315, 3525, 615},
         {3525, 540, 615}},
        {PanelKind::Scene,
         "Scene",
         1995,
         1350,
         {330, 3555, 1890},
         {3555, 555, 1905},
         660,
         {315, 3525, 600},
         {3525, 540, 620}},
        {PanelKind::Title,
         "Editor",
         3075,
         2220,
         {330, 3540, 2760},
         {3525, 540, 2760},
         825,
         {315, 3525, 600},
         {3525, 540, 615}},
        {PanelKind::Speech,
         "Control",
         2505,
         1755,
         {315, 3525, 2295},
         {3525, 540, 2310},
         825,
         {315, 3525, 600},
         {3525, 540, 615}},
        {PanelKind::Avatar,
         "Control",
         2475,
         1575,
         {315, 3525, 2115},
         {3525, 540, 2130},
         825,
         {315, 3525, 600},
         {3525, 540, 615}},
    };
    // Compares the line ends field by field.
    auto same = [](HorizontalLine a, HorizontalLine b) { return a.x1 == b.x1 && a.x2 == b.x2 && a.y == b.y; };
    auto sameV = [](VerticalLine a, VerticalLine b) { return a.x == b.x && a.y1 == b.y1 && a.y2 == b.y2; };
    // Each panel starts collapsed in a mode that shows it. Hovering swaps its arrow to the white
    // picture, and a click expands it to the row's height, shape and border lines. A second click
    // collapses it to the row's collapsed height with a shape of 80.
    for (const Row& row : rows) {
        ClickMode(row.mode);
        CollapsiblePanel* panel = Panel(row.kind);
        const std::string name = panel->objectName().toStdString();
        ASSERT_TRUE(panel->isVisible()) << name;
        EXPECT_FALSE(panel->IsExpanded()) << name;
        QTest::mouseMove(panel->imgdec());
        EXPECT_EQ(panel->imgdec()->PictureName(), "arrow_right_white") << name;
        QTest::mouseClick(panel->imgdec(), Qt::LeftButton); // a white arrow toggles like a grey one
        EXPECT_TRUE(panel->IsExpanded()) << name;
        EXPECT_EQ(panel->imgdec()->PictureName(), "arrow_down") << name;
        EXPECT_EQ(At(panel).height(), row.expandedHeight) << name;
        EXPECT_EQ(panel->ShapeHeight(), row.shapeHeight) << name;
        EXPECT_TRUE(same(panel->BottomLine(), row.bottom)) << name;
        EXPECT_TRUE(sameV(panel->RightLine(), row.right)) << name;
        EXPECT_EQ(panel->lbltitle()->palette().color(QPalette::WindowText), QColor(128, 128, 128)) << name;
        QTest::mouseClick(panel->imgdec(), Qt::LeftButton);
        EXPECT_FALSE(panel->IsExpanded()) << name;
        EXPECT_EQ(At(panel).height(), row.collapsedHeight) << name;
        EXPECT_EQ(panel->ShapeHeight(), 80) << name;
        EXPECT_TRUE(same(panel->BottomLine(), row.collapsedBottom)) << name;
        EXPECT_TRUE(sameV(panel->RightLine(), row.collapsedRight)) << name;
    }
}

TEST_F(Layout, ATogglePushesThePanelsBelowItInEachMode) {
    // Returns a panel's top edge in twips.
    auto top = [&](PanelKind kind) { return At(kind).top(); };
    // View in "design": Lights under View, Text under Lights.
    ClickMode("Editor");
    QTest::mouseClick(Panel(PanelKind::View)->imgdec(), Qt::LeftButton);
    // View expanded to 5100 puts Lights at 1275 + 5100, and Text follows collapsed Lights at 750
    // more.
    EXPECT_EQ(At(PanelKind::Lights).topLeft(), QPoint(12020, 1275 + 5100)) << "Lights aligns with View";
    EXPECT_EQ(top(PanelKind::Text), 1275 + 5100 + 750);
    // Lights in "design": Text follows.
    QTest::mouseClick(Panel(PanelKind::Lights)->imgdec(), Qt::LeftButton);
    EXPECT_EQ(top(PanelKind::Text), 1275 + 5100 + 1575);
    // Speech outside "control" leaves Avatar; inside, Avatar follows.
    const int avatarTop = top(PanelKind::Avatar);
    // imgdec_Click toggles Speech directly, even though Speech is hidden in "design". Avatar keeps
    // its place, and the second call collapses Speech again before "control".
    Panel(PanelKind::Speech)->imgdec_Click();
    EXPECT_EQ(top(PanelKind::Avatar), avatarTop);
    Panel(PanelKind::Speech)->imgdec_Click();
    ClickMode("Control");
    QTest::mouseClick(Panel(PanelKind::Speech)->imgdec(), Qt::LeftButton);
    EXPECT_EQ(top(PanelKind::Avatar), 1275 + 2505);
    // View in "studio" moves the hidden Lights panel but not Text.
    ClickMode("Scene");
    const int textTop = top(PanelKind::Text);
    QTest::mouseClick(Panel(PanelKind::View)->imgdec(), Qt::LeftButton);
    // View was left expanded from "design", so this click collapses it to 825 and Lights moves up
    // under it, while Text keeps its place.
    EXPECT_EQ(top(PanelKind::Lights), 1275 + 825);
    EXPECT_EQ(top(PanelKind::Text), textTop);
    // Title in "studio" (hidden there) re-aligns Lights as well.
    SetTwipsLeft(Panel(PanelKind::Lights), 100);
    Panel(PanelKind::Title)->imgdec_Click();
    EXPECT_EQ(At(PanelKind::Lights).left(), At(PanelKind::View).left());
}

TEST_F(Layout, FullViewKeepsTheTalkBarInsideTheViewAcrossAResize) {
    ClickMode("Talk");
    ViewFrame* frame = form_->AvatarViewFrame();
    const QRect normal = At(form_->AvatarView());
    QTest::mouseClick(frame->FullViewSwitch(), Qt::LeftButton);
    EXPECT_TRUE(ViewMaximized);
    EXPECT_EQ(frame->FullViewSwitch()->PictureName(), "normal_view");
    EXPECT_TRUE(frame->TalkButton(2)->isVisible());
    // Two widths check that the full view and the talk bar at its bottom are recomputed on each
    // resize.
    for (int width : {15840, 12000}) {
        ResizeClient(width, 9000);
        const QRect view = At(form_->AvatarView());
        EXPECT_EQ(view, QRect(0, 0, width, 9000)) << width;
        const QRect bar = At(form_->TalkBar());
        EXPECT_EQ(bar.top() + bar.height(), view.top() + view.height()) << width;
        EXPECT_EQ(bar.left(), view.left()) << width;
    }
    // The design size is restored before leaving full view, so the view and the talk bar must
    // return exactly to normal.
    ResizeClient(ClientWidth, ClientHeight);
    QTest::mouseClick(form_->AvatarViewFrame()->FullViewSwitch(), Qt::LeftButton);
    EXPECT_FALSE(ViewMaximized);
    EXPECT_FALSE(frame->TalkButton(2)->isVisible());
    EXPECT_EQ(At(form_->AvatarView()), normal);
    EXPECT_EQ(At(form_->TalkBar()).top(), normal.top() + normal.height());
}

TEST_F(Layout, TheBlackCoverFollowsTheViewWhileTheScreenIsOff) {
    ViewFrame* frame = form_->AvatarViewFrame();
    ScreenOn = true;
    QTest::mouseClick(frame->PowerSwitch(), Qt::LeftButton);
    EXPECT_FALSE(ScreenOn);
    EXPECT_EQ(frame->PowerSwitch()->PictureName(), "power_off");
    // The cover is inset 10 twips on three sides and 40 twips on the bottom: the view's width less
    // 20 and height less 50.
    auto expected = [&] {
        const QSize view = form_->AvatarView()->size();
        return QRect(10, 10, view.width() - 20, view.height() - 50);
    };
    EXPECT_TRUE(frame->Cover()->isVisible());
    EXPECT_EQ(frame->Cover()->geometry(), expected());
    ResizeClient(12000, 9000);
    EXPECT_EQ(frame->Cover()->geometry(), expected());
    QTest::mouseClick(frame->PowerSwitch(), Qt::LeftButton);
    EXPECT_TRUE(ScreenOn);
    EXPECT_FALSE(frame->Cover()->isVisible());
}

// Each mode as it is drawn: every visible window lies inside the main window, and no two overlap except
// where the layout puts them over each other (Lights 50 twips into the view; the script editor over the
// talk bar a talk left behind).
TEST_F(Layout, EachModeDrawnKeepsItsWindowsInsideAndApart) {
    // Each pair is stored with its alphabetically lower name first. The loop below swaps names
    // into that order before looking a pair up.
    const std::set<std::pair<std::string, std::string>> allowed = {
        {"frmlights", "frmspeech"}, {"frmplay", "frmtalk"}, {"frmcount", "frmtalk"}};
    // Gives the four windows these object names so that the allowed pairs and the failure messages
    // can use them.
    form_->AvatarView()->setObjectName(QStringLiteral("frmspeech"));
    form_->ScriptEditor()->setObjectName(QStringLiteral("frmtalk"));
    form_->TalkBar()->setObjectName(QStringLiteral("frmplay"));
    form_->ElapsedTime()->setObjectName(QStringLiteral("frmcount"));
    for (const char* caption : {"Talk", "Editor", "Control", "Scene"}) {
        ClickMode(caption);
        // View is expanded so that each mode is checked with its longest right column, and it is
        // collapsed again at the end of the loop.
        Panel(PanelKind::View)->imgdec_Click();
        // grab renders the form; only a non-null image is required.
        const QImage shot = form_->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QRect client = form_->Client()->rect();
        std::vector<QWidget*> shown;
        // Only direct, visible children of the client area are compared, in pixel geometry.
        for (QWidget* child : form_->Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                shown.push_back(child);
        for (QWidget* window : shown)
            EXPECT_TRUE(client.contains(window->geometry()))
                << caption << ": " << window->objectName().toStdString() << " leaves the main window";
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                std::string first = shown[a]->objectName().toStdString();
                std::string second = shown[b]->objectName().toStdString();
                if (first > second)
                    std::swap(first, second);
                if (shown[a]->geometry().intersects(shown[b]->geometry())) {
                    EXPECT_TRUE(allowed.count({first, second}))
                        << caption << ": " << first << " over " << second;
                }
            }
        Panel(PanelKind::View)->imgdec_Click();
    }
}

TEST_F(Layout, HoverColoursOfTheModeBarAndThePanelTitles) {
    frmback* bar = form_->ModeBar();
    const QColor grey(128, 128, 128), white(255, 255, 255), light(192, 192, 192), red(255, 0, 0);
    // The current mode's label is light grey and keeps that colour when hovered. A hovered other
    // label turns white and goes back to grey when the pointer leaves. In "broadcast" the current
    // label is red.
    EXPECT_EQ(bar->LabelColour("studio"), light);
    QTest::mouseMove(bar->ModeLabel("design"));
    EXPECT_EQ(bar->LabelColour("design"), white);
    EXPECT_EQ(bar->LabelColour("studio"), light) << "the current mode keeps its colour";
    QTest::mouseMove(bar->ModeLabel("studio"));
    EXPECT_EQ(bar->LabelColour("studio"), light) << "not white under the pointer";
    EXPECT_EQ(bar->LabelColour("design"), grey);
    ClickMode("Talk");
    EXPECT_EQ(bar->LabelColour("broadcast"), red);

    // Over Pic2 the picture is highlighted and HoverFlag is set. Moving to the bar's far right
    // clears both.
    QTest::mouseMove(bar->Pic2());
    EXPECT_EQ(bar->Pic2()->Look(), PictureLook::Highlighted);
    EXPECT_TRUE(bar->HoverFlag());
    QTest::mouseMove(bar, QPoint(bar->width() - 5, 5));
    EXPECT_EQ(bar->Pic2()->Look(), PictureLook::Normal);
    EXPECT_FALSE(bar->HoverFlag());

    CollapsiblePanel* view = Panel(PanelKind::View);
    // Hovering a panel title turns it white and the arrow white. Leaving to the panel's lower
    // right corner restores grey and the plain arrow.
    QTest::mouseMove(view->lbltitle());
    EXPECT_EQ(view->lbltitle()->palette().color(QPalette::WindowText), white);
    EXPECT_EQ(view->imgdec()->PictureName(), "arrow_right_white");
    QTest::mouseMove(view, QPoint(view->width() - 5, view->height() - 5));
    EXPECT_EQ(view->lbltitle()->palette().color(QPalette::WindowText), grey);
    EXPECT_EQ(view->imgdec()->PictureName(), "arrow_right");
}

} // namespace
} // namespace morvane
