// The screen resolution test and what it changes: the splash's size and the script editor's toolbar. ctest
// runs this program three times, with the screen at 96, 105 and 120 dots per inch (MORVANE_TEST_DPI says
// which).
#include "avatar_view/AvatarState.h"
#include "shell/MDIForm1.h"
#include "ShellTest.h"
#include "shell/ShellState.h"
#include "shell/frmicm.h"
#include "speech/frmtalk.h"
#include "support/GLTestSupport.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <algorithm>
#include <vector>

namespace morvane {
namespace {

class SmallFontsTest : public ShellTest {};

TEST_F(SmallFontsTest, UpTo105DotsPerInchNothingMovesAboveItTheSplashShrinksAndTheToolbarPacks) {
    const int dpi = qEnvironmentVariableIntValue("MORVANE_TEST_DPI");
    ASSERT_GT(dpi, 0) << "run by ctest, which sets the screen's resolution";
    ASSERT_EQ(qRound(ScreenDotsPerInch()), dpi) << "the screen did not take the resolution asked for";

    struct Case {
        int dpi;
        int smallFonts;
        QSize splashTwips;
        // Left edges of the toolbar's buttons, in twips, from cut to align right.
        std::vector<int> toolbar;
    };
    const std::vector<int> designed{90, 675, 1260, 1935, 2880, 3870, 4995, 5985, 6975};
    const std::vector<int> packed{90, 552, 1008, 1512, 2244, 2988, 3780, 4512, 5256};
    const Case cases[] = {{96, 1, {7500, 3735}, designed},
                          {105, 1, {7500, 3735}, designed}, // exactly 105 still counts as small fonts
                          {120, 0, {5988, 2940}, packed}};
    const auto found =
        std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) { return c.dpi == dpi; });
    ASSERT_NE(found, std::end(cases)) << dpi;
    const Case& c = *found;

    EXPECT_EQ(ScreenResolutionTest(), c.smallFonts);
    EXPECT_EQ(SmallFonts, c.smallFonts);
    const frmicm splash({});
    EXPECT_EQ(splash.size(),
              QSize(TwipsToPixels(c.splashTwips.width()), TwipsToPixels(c.splashTwips.height())));

    MDIForm1 form;
    form.show();
    ASSERT_TRUE(Start(form));
    EXPECT_EQ(SmallFonts, c.smallFonts);
    const char* const names[] = {"pic_cut", "Pic_copy", "Pic_paste",  "Image3",   "Image2",
                                 "Image1",  "pic_left", "pic_middle", "pic_right"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const PictureButton* button = form.ScriptEditor()->Button(QString::fromUtf8(names[i]));
        ASSERT_NE(button, nullptr) << names[i];
        EXPECT_EQ(button->x(), TwipsToPixels(c.toolbar[i])) << names[i];
    }
}

} // namespace
} // namespace morvane
