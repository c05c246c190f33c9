#pragma once
// The main window: menus, the shared state, and the child windows it places itself: the mode bar, the
// left strip, the avatar view, the seven side panels, the script editor, the talk bar and the elapsed
// time. Each mode shows its own set of them. Start-up creates the avatar view and moves the camera in;
// File > Exit asks first; a close request ends at once.

#include "speech/SpeechState.h"

#include <QFont>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QTimer>

#include "panels/PanelGeometry.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace morvane {

class frmspeech;
class frmtalk;
class frmplay;
class frmcount;
class frmsettings;
class FrmHelp;
class frmabout;
class frmback;
class frmleft;
class CollapsiblePanel;
class ViewFrame;

class MDIForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(QWidget* parent = nullptr);
    ~MDIForm1() override;

    // The start-up sequence; false when the program must end. onStarted runs at its end (the splash
    // hides itself there).
    bool StartUp(const std::function<void()>& onStarted = {});
    // Places the child windows for the current size and mode.
    void repo();
    // Applies CurrentMode: the windows it shows and hides, the menus, Talking; then repo.
    void st_mode();
    // A click on a mode label or its Mode menu item.
    void ModeClicked(const std::string& mode);
    // The left strip's button: opens or closes the left column.
    void LeftColumnClicked();
    // File > New.
    void mnuNew_Click();
    // File > Open, Save and Save as.
    void mnuopenproject_Click();
    void mnusave_Click();
    void mnusaveas_Click();
    // Opens a project as File > Open does once a file is chosen; false when it could not be read whole
    // (what was read stays, and the avatar is not rebuilt).
    bool OpenProject(const QString& path);
    // Asks for the project file to open or save to; empty when cancelled (tests answer without a dialog).
    enum class FileQuestion { Open, Save };
    void SetFileQuestion(std::function<QString(FileQuestion)> ask) { askFile_ = std::move(ask); }
    // The file last opened or saved: Save writes to it.
    const QString& ProjectPath() const { return projectPath_; }
    // The Text panel's font button: the font dialog, then the script's font name, size and bold.
    void SpeechFont();
    // What the font dialog last chose (or the settings file gave it); it opens with this choice.
    struct FontChoice {
        QString name;
        double size = 0;
        bool bold = false;
    };
    const FontChoice& SpeechFontChoice() const { return fontChoice_; }
    // Asks for the script's font (tests answer without a dialog); empty when cancelled.
    void SetFontQuestion(std::function<std::optional<QFont>(const QFont&)> ask) { askFont_ = std::move(ask); }

    // The settings file: read during start-up, written whenever the program ends normally. Tests keep it in
    // a folder of their own; otherwise it is found from AppPath.
    void SetSettingsFile(const QString& path) { settingsFile_ = path; }
    QString SettingsFile() const;
    void ld_settings();
    // False (after saying so) when the file could not be written; the old file is then left as it was.
    bool save_settings();

    frmback* ModeBar() const { return back_; }
    frmleft* LeftStrip() const { return left_; }
    CollapsiblePanel* Panel(PanelKind kind) const { return panels_[static_cast<int>(kind)]; }
    QAction* ModeAction(const std::string& mode) const;
    QAction* NewAction() const { return mnuNew_; }
    QMenu* TalkMenu() const { return mnubroadcast_; }
    QMenu* EditMenu() const { return editMenu_; }
    QWidget* Client() const { return client_; }

    frmspeech* AvatarView() const { return avatarView_; }
    ViewFrame* AvatarViewFrame() const { return frame_; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void SaveProject(const QString& path);
    void CreatePanels();
    void CreateViewFrame();
    void MainResized();
    void Restack(PanelKind toggled);
    // The panels of the left column in the current mode.
    std::vector<CollapsiblePanel*> LeftColumnPanels() const;
    void PackScriptToolbar();

    QWidget* client_ = nullptr;
    frmspeech* avatarView_ = nullptr;
    frmtalk* talk_ = nullptr;
    frmplay* play_ = nullptr;
    frmcount* count_ = nullptr;
    frmsettings* settings_ = nullptr;
    ViewFrame* frame_ = nullptr;
    QRect normalView_; // twips: where the view returns from full view
    frmback* back_ = nullptr;
    frmleft* left_ = nullptr;
    std::array<CollapsiblePanel*, PanelKindCount> panels_{};
    QMenu* editMenu_ = nullptr;
    QMenu* mnubroadcast_ = nullptr;
    QAction* mnuNew_ = nullptr;
    std::array<QAction*, 4> modeActions_{};
    QTimer elapsedTimer_;
    SpeechCommands speech_;
    QAction* mnurotate_ = nullptr;
    std::function<bool()> askExit_;
    std::function<QString(FileQuestion)> askFile_;
    QString projectPath_;
    QString settingsFile_;
    FontChoice fontChoice_;
    std::function<std::optional<QFont>(const QFont&)> askFont_;
    // Start-up has run to its end: the settings file's values all exist.
    bool started_ = false;
    // Top-level windows of their own (not children of this one); a closed one is replaced when shown again.
    std::unique_ptr<FrmHelp> help_;
    std::unique_ptr<frmabout> about_;
};

} // namespace morvane
