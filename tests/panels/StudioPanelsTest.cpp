// The View, Scene, Title and Text panels clicked and typed into as a user does: the camera buttons and
// their highlighted looks, the backdrop thumbnails and markers, the title fields' focus colours, the two
// colour palettes and the font button.
#include "avatar_view/AvatarState.h"
#include "panels/frmTitle.h"
#include "panels/frmcamera.h"
#include "panels/frmnewt.h"
#include "panels/frmtxt.h"
#include "support/GLTestSupport.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Each test starts and ends with ResetAvatarState, so globals the clicks below change, such as
// BackdropIndex, BackdropFile, FontColorIndex and BackColorIndex, do not carry from one test into
// the next.
class StudioPanels : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ResetAvatarState();
    }
    void TearDown() override { ResetAvatarState(); }
    // Clicking imgdec toggles a panel between collapsed and expanded. The tests expect each new
    // panel to start collapsed, so one click opens it. The assertion stops only this helper, not
    // the calling test.
    static void Expand(CollapsiblePanel& panel) {
        panel.show();
        QTest::mouseClick(panel.imgdec(), Qt::LeftButton);
        ASSERT_TRUE(panel.IsExpanded());
    }
};

TEST_F(StudioPanels, EachViewButtonRunsItsCameraCommandAndStaysLitUntilTheBackground) {
    std::vector<std::string> ran;
    // Each call makes a command that appends its own name. The lambda keeps the literal's pointer,
    // which stays valid for the whole test, and keeps ran by reference.
    auto record = [&](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    frmcamera panel({record("up"), record("down"), record("left"), record("right"), record("in"),
                     record("out"), record("rotate"), record("reset")},
                    nullptr);
    Expand(panel);
    // The buttons are clicked in the same order as the commands were given to the constructor. So
    // Image2 must run up, Image1 right, Picture2 in, Picture1 out, and Image7 reset.
    for (const char* name :
         {"Image2", "Image3", "Image4", "Image1", "Picture2", "Picture1", "Image6", "Image7"})
        QTest::mouseClick(panel.Button(name), Qt::LeftButton);
    EXPECT_EQ(ran, (std::vector<std::string>{"up", "down", "left", "right", "in", "out", "rotate", "reset"}));
    EXPECT_EQ(panel.Button("Image2")->toolTip(), "UP");
    EXPECT_EQ(panel.Button("Image6")->toolTip(), "Rotate");

    // Moving from one button onto another does not clear the first one's highlight. Only the move
    // onto the panel's own background below turns both back to Normal.
    QTest::mouseMove(panel.Button("Image2"));
    QTest::mouseMove(panel.Button("Picture2"));
    EXPECT_EQ(panel.Button("Image2")->Look(), PictureLook::Highlighted) << "both stay lit";
    EXPECT_EQ(panel.Button("Picture2")->Look(), PictureLook::Highlighted);
    EXPECT_TRUE(panel.IsButtonHighlighted());
    // Five pixels in from the bottom-right corner, on the panel itself rather than on any button.
    QTest::mouseMove(&panel, QPoint(panel.width() - 5, panel.height() - 5));
    EXPECT_EQ(panel.Button("Image2")->Look(), PictureLook::Normal);
    EXPECT_EQ(panel.Button("Picture2")->Look(), PictureLook::Normal);
    EXPECT_FALSE(panel.IsButtonHighlighted());
}

TEST_F(StudioPanels, AThumbnailChoosesItsBackdropAndRebuildsEveryTime) {
    int rebuilds = 0;
    std::string builtWith;
    // The rebuild command records the global BackdropFile at the moment it runs. That shows the
    // click sets the backdrop before it asks for the rebuild.
    frmnewt panel(
        [&] {
            ++rebuilds;
            builtWith = BackdropFile;
        },
        nullptr);
    // The marker for backdrop 0 is set before the panel is expanded, and it must still be the only
    // marker showing after the panel opens.
    panel.ShowMarker(0);
    Expand(panel);
    EXPECT_TRUE(panel.Divider()->isVisible());
    QTest::mouseClick(panel.Thumbnail(1), Qt::LeftButton);
    EXPECT_EQ(BackdropIndex, 1);
    EXPECT_EQ(builtWith, "mv_bg1.x");
    EXPECT_TRUE(panel.Marker(1)->isVisible());
    EXPECT_FALSE(panel.Marker(0)->isVisible());
    // A second click on the thumbnail already chosen still runs the rebuild. Rebuilds go from 1 to
    // 2, and the marker stays where it was.
    QTest::mouseClick(panel.Thumbnail(1), Qt::LeftButton);
    EXPECT_EQ(rebuilds, 2) << "the chosen backdrop is built again";
    EXPECT_TRUE(panel.Marker(1)->isVisible());
    QTest::mouseClick(panel.Thumbnail(0), Qt::LeftButton);
    EXPECT_EQ(builtWith, "vsp_bg.x");
    EXPECT_TRUE(panel.Marker(0)->isVisible());
    EXPECT_FALSE(panel.Marker(1)->isVisible());

    // Collapsing hides the divider but leaves the thumbnails below the collapsed height instead of
    // hiding them. Expanding again shows the marker for the backdrop last chosen.
    QTest::mouseClick(panel.imgdec(), Qt::LeftButton);
    EXPECT_FALSE(panel.Divider()->isVisible());
    EXPECT_GE(panel.Thumbnail(0)->mapTo(&panel, QPoint(0, 0)).y(), panel.height())
        << "the thumbnails lie below the collapsed height";
    QTest::mouseClick(panel.imgdec(), Qt::LeftButton);
    EXPECT_TRUE(panel.Divider()->isVisible());
    EXPECT_TRUE(panel.Marker(0)->isVisible());
}

TEST_F(StudioPanels, TheThumbnailsAreTheTwoBackdropsDrawnFromTheRig) {
    const QImage first(QStringLiteral(":/thumbnails/backdrop_0.png"));
    const QImage second(QStringLiteral(":/thumbnails/backdrop_1.png"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // Both thumbnails come from the program's Qt resources and must be the same size.
    EXPECT_EQ(first.size(), second.size());
    // The corners show the backdrop, not the head: the two must differ there.
    EXPECT_GT(ChannelDistance(PixelAt(first, 4, 4), PixelAt(second, 4, 4)), 30);
}

TEST_F(StudioPanels, TheTitleFieldHoldingTheFocusIsWhite) {
    frmTitle panel(nullptr);
    Expand(panel);
    // The window is activated and events are processed, so the focus change reaches the fields
    // before their colours are read.
    panel.activateWindow();
    panel.Text4()->setFocus();
    QApplication::processEvents();
    auto base = [](QLineEdit* field) { return field->palette().color(QPalette::Base); };
    EXPECT_EQ(base(panel.Text4()), QColor(Qt::white));
    EXPECT_EQ(base(panel.Text3()), QColor(128, 128, 128));
    // Tab moves the focus from Text4 to Text3, and the white base goes with it. The field that
    // loses the focus goes back to grey 128.
    QTest::keyClick(panel.Text4(), Qt::Key_Tab);
    EXPECT_EQ(base(panel.Text4()), QColor(128, 128, 128));
    EXPECT_EQ(base(panel.Text3()), QColor(Qt::white));
}

TEST_F(StudioPanels, ThePalettesColourTheScriptAndMarkOneBoxEach) {
    QTextEdit script;
    int fontCommands = 0;
    frmtxt panel(
        &script, [&] { ++fontCommands; }, nullptr);
    Expand(panel);
    // The geometry is checked in twips. Boxes are 330 twips apart from a left edge of 570 and are
    // 225 by 210. For example, background box 7's left edge is 570 + 330 * 7 = 2880.
    EXPECT_EQ(TwipsGeometry(panel.TextColourBox(9)), QRect(570 + 330, 2220, 225, 210));
    EXPECT_EQ(TwipsGeometry(panel.BackColourBox(7)), QRect(570 + 330 * 7, 3090, 225, 210));

    // Box 12 of the text palette sets the script's Text colour to red and FontColorIndex to 12.
    // Box 14 of the background palette sets its Base colour to yellow and BackColorIndex to 14.
    QTest::mouseClick(panel.TextColourBox(12), Qt::LeftButton);
    EXPECT_EQ(script.palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(FontColorIndex, 12);
    QTest::mouseClick(panel.BackColourBox(14), Qt::LeftButton);
    EXPECT_EQ(script.palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(BackColorIndex, 14);
    // Clicking box 12 again and then box 3 must leave only box 3 marked. Each palette keeps
    // exactly one mark, and a text click never moves the background mark.
    QTest::mouseClick(panel.TextColourBox(12), Qt::LeftButton);
    QTest::mouseClick(panel.TextColourBox(3), Qt::LeftButton);
    // IsMarked gives a bool that is added as 0 or 1. So each total counts the marked boxes of one
    // palette.
    int markedText = 0, markedBack = 0;
    for (int index = 0; index < PaletteSize; ++index) {
        markedText += panel.IsMarked(panel.TextColourBox(index));
        markedBack += panel.IsMarked(panel.BackColourBox(index));
    }
    EXPECT_EQ(markedText, 1);
    EXPECT_TRUE(panel.IsMarked(panel.TextColourBox(3)));
    EXPECT_EQ(markedBack, 1) << "a text colour leaves the background's mark";
    EXPECT_TRUE(panel.IsMarked(panel.BackColourBox(14)));

    // Image1 is the font button. One click runs the font command once.
    QTest::mouseClick(panel.Image1(), Qt::LeftButton);
    EXPECT_EQ(fontCommands, 1);
}

} // namespace
} // namespace morvane
