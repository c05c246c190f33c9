// The main window's device start-up: a working device shows a white view; a machine without a hardware
// device ends with the start-up message.
#include "device/D3DInit.h"
#include "device/DeviceFaults.h"
#include "shell/MDIForm1.h"
#include "support/GLTestSupport.h"

namespace morvane {
namespace {

class Startup : public DeviceTest {};

TEST_F(Startup, ClearsTheViewToWhite) {
    MDIForm1 form;
    form.show();
    ProcessEvents(100);
    ASSERT_TRUE(form.StartDevice());
    EXPECT_EQ(ChannelDistance(PixelAt(Device3D->ReadBackBuffer(), 20, 20), {255, 255, 255}), 0);
    EXPECT_TRUE(log_->messages.empty());
}

TEST_F(Startup, WithoutAHardwareDeviceTheProgramEndsWithItsMessage) {
    InjectedDeviceFaults().hardwareCreationsAllowed = 0;
    MDIForm1 form;
    form.show();
    ProcessEvents(100);
    EXPECT_FALSE(form.StartDevice());
    const std::vector<RecordedMessage> expected = {
        {"Morvane is Exiting, Unable to initialize 3D device!", "", MessageIcon::None}};
    EXPECT_EQ(log_->messages, expected);
    EXPECT_EQ(log_->programEnds, 1);
}

} // namespace
} // namespace morvane
