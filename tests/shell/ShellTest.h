#pragma once
// The main window started as the program starts it, with a settings file of its own in a fresh folder:
// no test reads what another wrote, nor what the program's own runs left beside the tests.

#include "avatar_view/AvatarState.h"
#include "panels/frmtxt.h"
#include "shell/MDIForm1.h"
#include "shell/ShellState.h"
#include "speech/SpeechState.h"
#include "support/GLTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace morvane {

// The shared state as a new process has it.
inline void ResetToFirstStart() {
    ResetAvatarState();
    SavedVoiceIndex = DefaultVoiceIndex;
    SavedRate = DefaultRate;
    SavedVolume = DefaultVolume;
    SavedFormatIndex = DefaultFormatIndex;
    SavedOutputIndex = DefaultOutputIndex;
    FontColorIndex = 0;
    BackColorIndex = 15;
    CurrentMode.clear();
    LeftColumnOpen = Talking = SpeechPaused = false;
    SpeechText.clear();
}

// For as long as it lives, the current folder is the build's media folder: the rig comes from the current
// folder when its head file lies there, so a test that needs the real avatar holds one of these.
class InMediaFolder {
public:
    InMediaFolder() : previous_(QDir::currentPath()) {
        QDir::setCurrent(QStringLiteral(MORVANE_BINARY_DIR "/bin/media"));
    }
    ~InMediaFolder() { QDir::setCurrent(previous_); }
    InMediaFolder(const InMediaFolder&) = delete;
    InMediaFolder& operator=(const InMediaFolder&) = delete;

private:
    QString previous_;
};

class ShellTest : public AvatarDeviceTest {
protected:
    void SetUp() override {
        AvatarDeviceTest::SetUp();
        ResetToFirstStart();
    }
    void TearDown() override {
        ResetToFirstStart();
        AvatarDeviceTest::TearDown();
    }
    QString SettingsPath() const { return settingsFolder_.filePath(QStringLiteral("mvst.ini")); }
    bool Start(MDIForm1& form, const std::function<void()>& onStarted = {}) {
        form.SetSettingsFile(SettingsPath());
        return form.StartUp(onStarted);
    }

    QTemporaryDir settingsFolder_;
};

} // namespace morvane
