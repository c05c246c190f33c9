// The Help menu: Contents shows one viewer and only brings it to the front while it is open; a closed one
// is replaced by a new one at the first page; About does nothing while talking.
#include "help/FrmHelp.h"
#include "help/frmabout.h"
#include "shell/MDIForm1.h"
#include "shell/ShellState.h"
#include "support/GLTestSupport.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>

namespace morvane {
namespace {

class HelpMenu : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        Talking = false;
    }
    void TearDown() override { Talking = false; }
    static void Trigger(MDIForm1& form, const char* name) {
        QAction* action = form.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
};

TEST_F(HelpMenu, ContentsShowsOneViewerAndANewOneAfterItIsClosed) {
    MDIForm1 form;
    Trigger(form, "mnuContents");
    FrmHelp* first = form.HelpWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parent(), nullptr);
    first->TrView1()->topLevelItem(0)->setExpanded(true);

    Trigger(form, "mnuContents");
    EXPECT_EQ(form.HelpWindow(), first);
    EXPECT_TRUE(first->TrView1()->topLevelItem(0)->isExpanded());

    first->close();
    Trigger(form, "mnuContents");
    ASSERT_NE(form.HelpWindow(), nullptr);
    EXPECT_TRUE(form.HelpWindow()->isVisible());
    EXPECT_FALSE(form.HelpWindow()->TrView1()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(form.HelpWindow()->CurrentPage(), "mv1.htm");
}

TEST_F(HelpMenu, AboutIsShownExceptWhileTalking) {
    MDIForm1 form;
    Talking = true;
    Trigger(form, "mnuabout");
    EXPECT_EQ(form.AboutBox(), nullptr);
    Talking = false;
    Trigger(form, "mnuabout");
    ASSERT_NE(form.AboutBox(), nullptr);
    EXPECT_TRUE(form.AboutBox()->isVisible());
}

} // namespace
} // namespace morvane
