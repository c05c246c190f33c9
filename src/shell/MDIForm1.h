#pragma once
// The main window: menus, the shared state, and the child windows it places itself. Start-up creates the
// avatar view and moves the camera in; File > Exit asks first; a close request ends at once.

#include "speech/SpeechState.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;

namespace morvane {

class frmspeech;
class frmtalk;
class frmplay;
class frmcount;
class frmsettings;
class FrmHelp;
class frmabout;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The start-up sequence; false when the program must end. onStarted runs at its end (the splash
    // hides itself there).
    bool StartUp(const std::function<void()>& onStarted = {});
    // Places the child windows for the current size.
    void repo();

    frmspeech* AvatarView() const { return avatarView_; }
    frmtalk* ScriptEditor() const { return talk_; }
    frmplay* TalkBar() const { return play_; }
    frmcount* ElapsedTime() const { return count_; }
    frmsettings* AudioSettings() const { return settings_; }
    bool IsElapsedTimerRunning() const { return elapsedTimer_.isActive(); }
    // The voice's commands (the audio settings window's once the voice exists; tests put recorders here).
    void SetSpeechCommands(SpeechCommands commands) { speech_ = std::move(commands); }

    // The Talk menu.
    void mnuauto_Click();
    void mnuPause_Click();
    void mnuStop_Click();
    QAction* RotateAction() const { return mnurotate_; }
    // Answers "Exit Morvane ?" (tests answer without a dialog).
    void SetExitQuestion(std::function<bool()> ask) { askExit_ = std::move(ask); }
    void mnuExit_Click();
    // The Help menu.
    void mnuContents_Click();
    void mnuabout_Click();
    FrmHelp* HelpWindow() const { return help_.get(); }
    frmabout* AboutBox() const { return about_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateMenus();
    void PackScriptToolbar();

    QWidget* client_ = nullptr;
    frmspeech* avatarView_ = nullptr;
    frmtalk* talk_ = nullptr;
    frmplay* play_ = nullptr;
    frmcount* count_ = nullptr;
    frmsettings* settings_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QTimer elapsedTimer_;
    SpeechCommands speech_;
    QAction* mnurotate_ = nullptr;
    std::function<bool()> askExit_;
    // Top-level windows of their own (not children of this one); a closed one is replaced when shown again.
    std::unique_ptr<FrmHelp> help_;
    std::unique_ptr<frmabout> about_;
};

} // namespace morvane
