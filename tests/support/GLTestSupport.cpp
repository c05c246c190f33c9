/*
 * Gives the device tests a shared setup: one QApplication for the whole program, a recorder that
 * takes the place of message boxes and program exit, and fixtures that clear the device, util and
 * texture-cache globals on both sides of each test. SetUp leaves a shown window; CreateDevice must
 * be called before any drawing.
 */
#include "support/GLTestSupport.h"

#include "avatar_view/AvatarState.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceFaults.h"
#include "device/DeviceWindow.h"
#include "device/TextureCache.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>

namespace morvane {

namespace {

// Writes into a log shared with the fixture, so a test can read what was shown after the code
// under test has run.
class RecordingMessages final : public UserMessages {
public:
    explicit RecordingMessages(std::shared_ptr<MessageLog> log) : log_(std::move(log)) {}
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
        log_->messages.push_back({text, caption, icon});
    }
    // Counts the request to end the program and returns, so a test that reaches a fatal path keeps
    // running.
    void EndProgram() override { ++log_->programEnds; }

private:
    std::shared_ptr<MessageLog> log_;
};

} // namespace

void InstallMessageRecorder(std::shared_ptr<MessageLog> log) {
    SetUserMessages(std::make_unique<RecordingMessages>(std::move(log)));
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "morvane-test";
    static char* argv[] = {name, nullptr};
    // The static initializer runs the lambda once; the application is never deleted, and argc and
    // argv are static because QApplication keeps references to them. Passing 0 to setenv keeps a
    // platform chosen by the caller.
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        return new QApplication(argc, argv);
    }();
    (void)application;
}

void ProcessEvents(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void DeviceTest::SetUp() {
    EnsureApplication();
    InjectedDeviceFaults() = DeviceFaults{};
    ReleaseDeviceGlobals();
    ResetUtilGlobals();
    ResetTextureCache();
    InstallMessageRecorder(log_);
    window_ = std::make_unique<DeviceWindow>();
    window_->resize(800, 600);
    window_->show();
    // Waits for the window to be exposed, for at most 100 × 20 ms = 2 s.
    for (int i = 0; i < 100 && !window_->isExposed(); ++i)
        ProcessEvents(20);
}

void DeviceTest::TearDown() {
    // The device globals are released while the window they were made for still exists.
    ReleaseDeviceGlobals();
    ResetUtilGlobals();
    ResetTextureCache();
    InjectedDeviceFaults() = DeviceFaults{};
    SetUserMessages(nullptr);
    window_.reset();
}

void DeviceTest::CreateDevice() {
    ASSERT_TRUE(CreateTestDevice(0, window_.get()));
    ASSERT_TRUE(InitDevice(window_.get(), 0, d3d::D3DDEVTYPE_HAL, nullptr));
    SetupDefaultScene();
}

Rgb PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

int ChannelDistance(Rgb a, Rgb b) {
    // For example, (10,20,30) and (12,25,29) are 5 apart.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

void AvatarDeviceTest::SetUp() {
    DeviceTest::SetUp();
    ResetAvatarState();
}

void AvatarDeviceTest::TearDown() {
    ResetAvatarState();
    DeviceTest::TearDown();
}

} // namespace morvane
