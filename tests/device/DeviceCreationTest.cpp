// Creation of the device on a real OpenGL display, the enumeration it consults, the fallback to the
// reference type, the failure messages, and recovery from a lost device. Failures are injected.
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceFaults.h"
#include "device/DeviceWindow.h"
#include "support/GLTestSupport.h"

namespace morvane {
namespace {

using namespace d3d;

// The fixture adds nothing to DeviceTest, which supplies the window, the message log and the fault
// injection reset between tests.
class DeviceCreation : public DeviceTest {};

TEST_F(DeviceCreation, MakesAHardwareDeviceOnTheWindowWithTheEnumeratedDesktopFormat) {
    ASSERT_TRUE(CreateTestDevice(0, &window()));
    EXPECT_EQ(Device3D->DeviceType(), D3DDEVTYPE_HAL);
    EXPECT_EQ(PresentParams.AutoDepthStencilFormat, D3DFMT_D16);
    // CreateTestDevice leaves the back-buffer count at 0; InitDevice below sets it to 1 for the
    // windowed device.
    EXPECT_EQ(PresentParams.BackBufferCount, 0); // the test device leaves it for the windowed device

    ASSERT_TRUE(InitDevice(&window(), 0, D3DDEVTYPE_HAL, nullptr));
    // An empty log means the hardware path succeeded without the switch to the reference type.
    EXPECT_TRUE(log_->messages.empty());
    EXPECT_EQ(DeviceInfo.DevType, D3DDEVTYPE_HAL);
    EXPECT_EQ(DeviceInfo.BehaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(DeviceInfo.FocusWindow, &window());
    EXPECT_EQ(ClientWidth, 800);
    EXPECT_EQ(ClientHeight, 600);
    EXPECT_EQ(PresentParams.BackBufferCount, 1);
    EXPECT_EQ(PresentParams.Windowed, 1);
    EXPECT_EQ(Device3D->BackBufferSize(), QSize(800, 600));

    ASSERT_GE(AdapterCount, 1);
    const AdapterInfo& adapter = Adapters[0];
    EXPECT_TRUE(adapter.Windowed);
    EXPECT_FALSE(adapter.Reference);
    EXPECT_FALSE(adapter.Identifier.Description.empty());
    // Both device types list the same single desktop format and one mode. FindFormat gives the
    // behaviour flags chosen for a format, and FindMode the index of a mode in the list.
    for (int type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
        SCOPED_TRACE(type);
        const DevTypeInfo& info = adapter.DevTypeInfo[type];
        ASSERT_EQ(info.FormatCount, 1);
        EXPECT_EQ(info.Formats[0].Format, adapter.DesktopMode.Format);
        EXPECT_TRUE(info.Formats[0].WindowedOK);
        EXPECT_EQ(info.ModeCount, 1);
        EXPECT_EQ(FindFormat(0, type, adapter.DesktopMode.Format), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        EXPECT_EQ(FindMode(0, type, adapter.DesktopMode), 0);
    }
}

TEST_F(DeviceCreation, ModeListKeepsLargeEnoughDistinctModesOfUsableFormats) {
    // The real screen's mode comes first (1920 x 1080 on the test display), then these.
    InjectedDeviceFaults().extraModes = {
        {800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, // refresh rate alone differs
        {640, 400, 60, D3DFMT_X8R8G8B8},                                  // the smallest accepted
        {639, 480, 60, D3DFMT_X8R8G8B8}, {640, 399, 60, D3DFMT_X8R8G8B8}, // too small
        {1024, 768, 60, D3DFMT_R5G6B5},                                   // rejected below
        {1280, 1024, 60, D3DFMT_R5G6B5}};
    InjectedDeviceFaults().rejectedFormats = {D3DFMT_R5G6B5};
    ASSERT_TRUE(EnumerateAdapters(nullptr));
    const DevTypeInfo& info = Adapters[0].DevTypeInfo[D3DDEVTYPE_HAL];
    ASSERT_EQ(info.FormatCount, 1);
    EXPECT_EQ(info.Formats[0].Format, D3DFMT_X8R8G8B8);
    ASSERT_EQ(info.ModeCount, 3);
    EXPECT_EQ(info.Modes[1].Width, 800);
    EXPECT_EQ(info.Modes[2].Width, 640);
    EXPECT_EQ(info.Modes[2].Height, 400);
    // A mode whose format was rejected is not in the list, so FindMode gives -1.
    EXPECT_EQ(FindMode(0, D3DDEVTYPE_HAL, {1024, 768, 60, D3DFMT_R5G6B5}), -1);
    // Only the first FormatCount / ModeCount entries mean anything; the arrays are sized to the modes.
    EXPECT_EQ(info.Formats.size(), 8u);
    // The desktop mode plus the 7 injected modes make 8 offered, hence 8 slots in each array, even
    // though only 1 format and 3 modes are valid.
    EXPECT_EQ(info.Modes.size(), 8u);
}

TEST_F(DeviceCreation, DesktopFormatMissingFromTheListStillGivesADeviceWithSoftwareProcessing) {
    ASSERT_TRUE(CreateTestDevice(0, &window()));
    DisplayMode desktop;
    ASSERT_EQ(Direct3DObject->GetAdapterDisplayMode(0, desktop), D3D_OK);
    // Once the desktop format is rejected, enumeration keeps no format and no mode, yet InitDevice
    // still makes a hardware device with software vertex processing.
    InjectedDeviceFaults().rejectedFormats = {desktop.Format};
    ASSERT_TRUE(InitDevice(&window(), 0, D3DDEVTYPE_HAL, nullptr));
    EXPECT_EQ(Adapters[0].DevTypeInfo[D3DDEVTYPE_HAL].FormatCount, 0);
    EXPECT_EQ(Adapters[0].DevTypeInfo[D3DDEVTYPE_HAL].ModeCount, 0);
    EXPECT_EQ(DeviceInfo.BehaviorFlags, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_EQ(Device3D->DeviceType(), D3DDEVTYPE_HAL);
}

// Accepts exactly the behaviour flags in its set and ignores the first argument, so a case decides
// which vertex processing each device type ends up with.
class ScriptedVerifier final : public DeviceVerifier {
public:
    explicit ScriptedVerifier(std::set<std::int32_t> accepted) : accepted_(std::move(accepted)) {}
    bool VerifyDevice(std::int32_t, std::int32_t flags) override { return accepted_.count(flags) != 0; }

private:
    std::set<std::int32_t> accepted_;
};

TEST_F(DeviceCreation, VerifierChoosesTheVertexProcessing) {
    struct Case {
        std::set<std::int32_t> accepted;
        std::int32_t hardwareFlags; // what the hardware type's only format gets; -1: the format is absent
        std::int32_t referenceFlags;
    };
    // The reference type lacks hardware transform, so it never gets 64.
    const Case cases[] = {{{64, 32}, 64, 32}, {{32}, 32, 32}, {{64}, 64, -1}, {{}, -1, -1}};
    for (const Case& c : cases) {
        // Each case enumerates again with a new verifier, so no result from an earlier case
        // carries over.
        ASSERT_TRUE(EnumerateAdapters(std::make_shared<ScriptedVerifier>(c.accepted)));
        const std::int32_t desktop = Adapters[0].DesktopMode.Format;
        EXPECT_EQ(FindFormat(0, D3DDEVTYPE_HAL, desktop), c.hardwareFlags);
        EXPECT_EQ(FindFormat(0, D3DDEVTYPE_REF, desktop), c.referenceFlags);
    }
}

TEST_F(DeviceCreation, WithoutHardwareTheTestDeviceFailsAndNothingFallsBack) {
    // With no hardware creation allowed, even the test device fails, and nothing tries the
    // reference type.
    InjectedDeviceFaults().hardwareCreationsAllowed = 0;
    EXPECT_FALSE(CreateTestDevice(0, &window()));
    EXPECT_EQ(Device3D, nullptr);
    EXPECT_TRUE(log_->messages.empty()); // the caller shows its own message
}

TEST_F(DeviceCreation, FallsBackToTheReferenceDeviceWithAMessage) {
    // One allowed creation is used by the test device, so the hardware attempt inside InitDevice
    // fails and forces the reference path with its information message.
    InjectedDeviceFaults().hardwareCreationsAllowed = 1; // the test device only
    ASSERT_TRUE(CreateTestDevice(0, &window()));
    ASSERT_TRUE(InitDevice(&window(), 0, D3DDEVTYPE_HAL, nullptr));
    const std::vector<RecordedMessage> expected = {
        {"No hardware support found. Switching to reference rasterizer.", "", MessageIcon::Information}};
    EXPECT_EQ(log_->messages, expected);
    EXPECT_EQ(log_->programEnds, 0);
    EXPECT_EQ(DeviceInfo.DevType, D3DDEVTYPE_REF);
    EXPECT_EQ(Adapters[0].DevType, D3DDEVTYPE_REF);
    EXPECT_TRUE(Adapters[0].Reference);
    ASSERT_EQ(Device3D->DeviceType(), D3DDEVTYPE_REF);

    // The reference device draws offscreen and shows its frames in the window.
    SetupDefaultScene();
    // The clear colour 0xFF204080 holds the channels 0x20, 0x40 and 0x80 that are read back from
    // the pixel below.
    ClearScene(0xFF204080);
    PresentScene(nullptr);
    // The reference device draws offscreen, so the window shows its frames through a raster
    // surface.
    EXPECT_TRUE(window().UsesRasterSurface());
    EXPECT_EQ(ChannelDistance(PixelAt(Device3D->ReadBackBuffer(), 10, 10), {0x20, 0x40, 0x80}), 0);
}

TEST_F(DeviceCreation, EndsTheProgramWhenNoDeviceCanBeMade) {
    InjectedDeviceFaults().hardwareCreationsAllowed = 1;
    InjectedDeviceFaults().failCreateReference = true;
    ASSERT_TRUE(CreateTestDevice(0, &window()));
    // The hardware attempt fails, then the reference attempt fails too: both messages are logged
    // in order and the program is ended once.
    EXPECT_FALSE(InitDevice(&window(), 0, D3DDEVTYPE_HAL, nullptr));
    const std::vector<RecordedMessage> expected = {
        {"No hardware support found. Switching to reference rasterizer.", "", MessageIcon::Information},
        {"No suitable device was found to initialize D3D. Application will now exit.", "",
         MessageIcon::Critical}};
    EXPECT_EQ(log_->messages, expected);
    EXPECT_EQ(log_->programEnds, 1);
}

TEST_F(DeviceCreation, RequestedReferenceDeviceThatFailsEndsWithoutTheSwitchMessage) {
    InjectedDeviceFaults().failCreateReference = true;
    ASSERT_TRUE(EnumerateAdapters(nullptr));
    // The reference type is asked for directly, so its failure gives only the critical message and
    // no switch message.
    EXPECT_FALSE(CreateWindowedDevice(&window(), 0, D3DDEVTYPE_REF, true));
    ASSERT_EQ(log_->messages.size(), 1u);
    EXPECT_EQ(log_->messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(log_->programEnds, 1);
}

TEST_F(DeviceCreation, WithoutFallbackAFailureIsSilentAndKeepsTheDeviceHeld) {
    CreateDevice();
    Direct3DDevice* held = Device3D.get();
    InjectedDeviceFaults().hardwareCreationsAllowed = 0;
    // With false as the last argument, a failed creation logs nothing, ends nothing and leaves the
    // device made earlier in place.
    EXPECT_FALSE(CreateWindowedDevice(&window(), 0, D3DDEVTYPE_HAL, false));
    EXPECT_TRUE(log_->messages.empty());
    EXPECT_EQ(log_->programEnds, 0);

    // The device held before still draws.
    ASSERT_EQ(Device3D.get(), held);
    EXPECT_EQ(Device3D->TestCooperativeLevel(), D3D_OK);
    ClearScene(0xFF408020);
    EXPECT_EQ(ChannelDistance(PixelAt(Device3D->ReadBackBuffer(), 10, 10), {0x40, 0x80, 0x20}), 0);
}

TEST_F(DeviceCreation, UnknownAdapterGivesFalseQuietlyAndKeepsTheDeviceHeld) {
    // A format check needs an enumerated adapter to keep the caps in.
    bool fullscreenOK = true, windowedOK = true;
    EXPECT_EQ(CheckFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, fullscreenOK, windowedOK), -1);
    ASSERT_TRUE(CreateTestDevice(0, &window()));
    DisplayMode desktop;
    ASSERT_EQ(Direct3DObject->GetAdapterDisplayMode(0, desktop), D3D_OK);
    EXPECT_EQ(CheckFormat(0, D3DDEVTYPE_HAL, desktop.Format, fullscreenOK, windowedOK), -1);

    CreateDevice();
    Direct3DDevice* held = Device3D.get();
    // The adapter -1, AdapterCount (one past the last) and 7 all fall outside the enumerated
    // range. Every entry point returns false without replacing the held device or logging.
    for (std::int32_t adapter : {-1, AdapterCount, 7}) {
        SCOPED_TRACE(adapter);
        EXPECT_FALSE(CreateTestDevice(adapter, &window()));
        EXPECT_FALSE(InitDevice(&window(), adapter, D3DDEVTYPE_HAL, nullptr));
        EXPECT_FALSE(CreateWindowedDevice(&window(), adapter, D3DDEVTYPE_HAL, true));
    }
    EXPECT_EQ(Device3D.get(), held);
    EXPECT_TRUE(log_->messages.empty());
    EXPECT_EQ(log_->programEnds, 0);
}

TEST_F(DeviceCreation, EnumerationFailureGivesFalseQuietly) {
    const struct {
        const char* name;
        bool failIdentifier;
        int failModeAt;
    } cases[] = {
        {"adapter identifier", true, -1},
        {"the desktop mode of the list", false, 0},
        {"a later mode of the list", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InjectedDeviceFaults().extraModes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
        InjectedDeviceFaults().failEnumeration = c.failIdentifier;
        // failModeAt picks the entry of the mode list that fails: 0 is the desktop mode, 1 the
        // injected 1024 x 768, and -1 none.
        InjectedDeviceFaults().failModeAt = c.failModeAt;
        EXPECT_FALSE(EnumerateAdapters(nullptr));
        // InitDevice enumerates again itself, meets the same fault and leaves no device behind.
        EXPECT_FALSE(InitDevice(&window(), 0, D3DDEVTYPE_HAL, nullptr));
        EXPECT_EQ(Device3D, nullptr);
        EXPECT_TRUE(log_->messages.empty());
    }
}

TEST_F(DeviceCreation, LostDeviceSkipsFramesUntilItCanBeResetThenRestoresTheDefaultScene) {
    CreateDevice();
    ToggleFillLight();
    SetView({5, 5, -10}, {0, 0, 0}, {0, 1, 0});
    Device3D->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    // While the device is held lost, CheckDevice returns false on every call, so frames are
    // skipped.
    Device3D->HoldLost(true);
    Device3D->SimulateDeviceLoss();
    EXPECT_EQ(Device3D->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_FALSE(CheckDevice());
    EXPECT_FALSE(CheckDevice());

    Device3D->HoldLost(false);
    // Once released, the device reports that it needs a reset. CheckDevice performs the reset and
    // returns true.
    EXPECT_EQ(Device3D->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_TRUE(CheckDevice());
    EXPECT_EQ(Device3D->TestCooperativeLevel(), D3D_OK);
    Matrix4 view;
    Device3D->GetTransform(D3DTS_VIEW, view);
    // After the reset, the view and ambient state set before the loss are back to their defaults,
    // but the fill light stays on because FillLightOn was set before the loss.
    EXPECT_EQ(view, MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(Device3D->GetRenderState(D3DRS_AMBIENT), DefaultAmbientState);
    EXPECT_TRUE(Device3D->GetLightEnable(KeyLightIndex));
    EXPECT_TRUE(Device3D->GetLightEnable(FillLightIndex));
    EXPECT_TRUE(log_->messages.empty());
}

TEST_F(DeviceCreation, FailedResetEndsTheProgramWithItsMessage) {
    CreateDevice();
    Device3D->SimulateDeviceLoss();
    // When the reset itself fails, CheckDevice returns false, logs a critical message with the
    // "Failure" caption and ends the program.
    InjectedDeviceFaults().failReset = true;
    EXPECT_FALSE(CheckDevice());
    const std::vector<RecordedMessage> expected = {
        {"Could not reset the Direct3D Device.\r\nMorvane will now exit.", "Failure", MessageIcon::Critical}};
    EXPECT_EQ(log_->messages, expected);
    EXPECT_EQ(log_->programEnds, 1);
}

} // namespace
} // namespace morvane
