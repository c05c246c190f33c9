#pragma once
// Shared pieces of the tests that need a real OpenGL device: the application object, a shown device
// window, a recorder for user messages, and a clean slate of the device module's globals.

#include "device/DeviceWindow.h"
#include "device/UserMessages.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morvane {

struct RecordedMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
    friend bool operator==(const RecordedMessage&, const RecordedMessage&) = default;
};

struct MessageLog {
    std::vector<RecordedMessage> messages;
    int programEnds = 0;
};

// Puts a recorder in place of the message boxes and the program's end.
void InstallMessageRecorder(std::shared_ptr<MessageLog> log);

// Creates the application object once per test program (a QApplication, so widgets can be tested too).
void EnsureApplication();

// Lets pending window events run for a while.
void ProcessEvents(int milliseconds = 50);

// Each test starts with a shown 800 x 600 device window, no device, no injected faults and a message
// recorder in place; everything is released afterwards.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the device as the avatar view does: test device, then the windowed device, then the scene.
    void CreateDevice();
    DeviceWindow& window() { return *window_; }

    std::shared_ptr<MessageLog> log_ = std::make_shared<MessageLog>();
    std::unique_ptr<DeviceWindow> window_;
};

// A device test that also starts and ends with the avatar view's shared state at its start values.
class AvatarDeviceTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Pixel helpers.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const QImage& image, int x, int y);
// Largest difference of any channel.
int ChannelDistance(Rgb a, Rgb b);

} // namespace morvane
