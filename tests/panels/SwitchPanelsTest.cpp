// The Avatar and Lights panels' switches, clicked as a user clicks them: the pictures, the hidden check
// boxes and the state they carry (MouthClosed, ShowMovements with the view's movement timer, the fill
// light on the real device).
#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/Direct3DDevice.h"
#include "panels/frmconfigure.h"
#include "panels/frmlights.h"
#include "support/GLTestSupport.h"
#include "widgets/PictureButton.h"

#include <QCheckBox>
#include <QTest>

namespace morvane {
namespace {

// Every setup and teardown step comes from AvatarDeviceTest.
class SwitchPanels : public AvatarDeviceTest {};

TEST_F(SwitchPanels, MouthClosedAndShowMovementsReachTheStateAndTheTimer) {
    frmspeech view;
    frmconfigure panel(&view, nullptr);
    panel.show();
    // The panel is expanded first. With the state just reset, the Mouth Closed switch shows
    // SwitchOff.
    QTest::mouseClick(panel.imgdec(), Qt::LeftButton);
    EXPECT_EQ(panel.MouthClosedSwitch()->PictureName(), SwitchOff);

    QTest::mouseClick(panel.MouthClosedSwitch(), Qt::LeftButton);
    EXPECT_TRUE(MouthClosed);
    EXPECT_TRUE(panel.Check1()->isChecked());
    EXPECT_EQ(panel.MouthClosedSwitch()->PictureName(), SwitchOn);

    // The Movements switch sets ShowMovements and the hidden Check7, and it starts the movement
    // timer of the view given to the panel.
    QTest::mouseClick(panel.MovementsSwitch(), Qt::LeftButton);
    EXPECT_TRUE(ShowMovements);
    EXPECT_TRUE(panel.Check7()->isChecked());
    EXPECT_TRUE(view.IsMovementTimerActive());
    QTest::mouseClick(panel.MovementsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(ShowMovements);
    EXPECT_FALSE(view.IsMovementTimerActive()) << "movements stop at once";
    EXPECT_EQ(panel.MovementsSwitch()->PictureName(), SwitchOff);
    EXPECT_TRUE(MouthClosed) << "movements leave Mouth Closed alone";

    QTest::mouseClick(panel.MouthClosedSwitch(), Qt::LeftButton);
    EXPECT_FALSE(MouthClosed);
    EXPECT_FALSE(panel.Check1()->isChecked());
}

// The globals are set before the panel is built, so the constructor must read them. It shows both
// switches on and starts the view's timer without any click.
TEST_F(SwitchPanels, TheAvatarPanelShowsTheStateTheSettingsGaveIt) {
    MouthClosed = true;
    ShowMovements = true;
    frmspeech view;
    frmconfigure panel(&view, nullptr);
    EXPECT_EQ(panel.MouthClosedSwitch()->PictureName(), SwitchOn);
    EXPECT_TRUE(panel.Check1()->isChecked());
    EXPECT_EQ(panel.MovementsSwitch()->PictureName(), SwitchOn);
    EXPECT_TRUE(view.IsMovementTimerActive());
}

TEST_F(SwitchPanels, TheLightsSwitchTurnsTheFillLightOnTheDeviceAndRedraws) {
    // The device is created before the switch is clicked, so the click can enable light 1 on it.
    // Each click also calls the redraw command once, which gives two redraws for the two clicks.
    CreateDevice();
    int redraws = 0;
    frmlights panel([&] { ++redraws; }, nullptr);
    panel.show();
    QTest::mouseClick(panel.imgdec(), Qt::LeftButton);
    EXPECT_EQ(panel.LightSwitch()->PictureName(), SwitchOff);
    QTest::mouseClick(panel.LightSwitch(), Qt::LeftButton);
    EXPECT_TRUE(FillLightOn);
    EXPECT_EQ(panel.LightSwitch()->PictureName(), SwitchOn);
    ASSERT_NE(Device3D, nullptr);
    EXPECT_TRUE(Device3D->GetLightEnable(1));
    QTest::mouseClick(panel.LightSwitch(), Qt::LeftButton);
    EXPECT_FALSE(FillLightOn);
    EXPECT_EQ(panel.LightSwitch()->PictureName(), SwitchOff);
    EXPECT_EQ(redraws, 2);
}

} // namespace
} // namespace morvane
