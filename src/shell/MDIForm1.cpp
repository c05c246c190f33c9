/*
 * Builds the main window: a black client area holding the mode bar, left strip, avatar view, side
 * panels, script editor, talk bar and elapsed-time box, all created hidden. StartUp then places
 * and shows them, reads the settings, creates the view's device and moves the camera in. The Talk
 * menu, the talk bar and the view frame all lead to the same mnuauto/mnuPause/mnuStop handlers.
 * Those handlers reach the voice only through speech_, which SetSpeechCommands fills once the
 * audio settings have loaded. Exit saves the settings, releases the view and its device, then ends
 * the event loop.
 */
#include "shell/MDIForm1.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/ViewFrame.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "device/MediaDir.h"
#include "help/FrmHelp.h"
#include "help/frmabout.h"
#include "panels/CollapsiblePanel.h"
#include "panels/frmnewt.h"
#include "shell/ExportVideoDialog.h"
#include "shell/LayoutTable.h"
#include "shell/Modes.h"
#include "shell/ShellState.h"
#include "shell/frmback.h"
#include "shell/frmcount.h"
#include "shell/frmleft.h"
#include "speech/frmplay.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextEdit>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <cstdlib>

namespace morvane {

namespace {

// StartUp runs this many zoom-in steps, rendering after each, so the camera visibly moves in.
constexpr int CameraStartUpSteps = 8;
// With a one-second interval, each timeout calls frmcount::Tick once, so the count advances once a
// second while talking.
constexpr int ElapsedTickMs = 1000;

} // namespace

MDIForm1::MDIForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvane"));
    client_ = new QWidget(this);
    client_->setAutoFillBackground(true);
    QPalette black = client_->palette();
    black.setColor(QPalette::Window, Qt::black);
    client_->setPalette(black);
    setCentralWidget(client_);
    // The design size is in twips and is converted to pixels for Qt.
    resize(TwipsToPixels(layout::MainWidth), TwipsToPixels(layout::MainHeight));
    // Kept as a member so SetExitQuestion can replace it. mnuExit_Click quits only when this
    // returns true.
    askExit_ = [this] {
        return QMessageBox::question(this, QStringLiteral("Message from Morvane"),
                                     QStringLiteral("Exit Morvane ?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // The script editor and the voice share one set of speech commands; they reach the voice once it
    // exists (SetSpeechCommands).
    SpeechCommands forwarded{[this] {
                                 // Each lambda reads speech_ when it is called, not when it is
                                 // made, so a later SetSpeechCommands takes effect without
                                 // rebuilding the editor. While speech_ is still empty, the
                                 // command does nothing.
                                 if (speech_.start_speech)
                                     speech_.start_speech();
                             },
                             [this] {
                                 if (speech_.pause_speech)
                                     speech_.pause_speech();
                             },
                             [this] {
                                 if (speech_.stop_speech)
                                     speech_.stop_speech();
                             }};
    talk_ = new frmtalk(forwarded, client_);
    // The talk bar's buttons run the Talk menu's own handlers, so the timer, the status pictures
    // and Talking are updated the same way from either place.
    play_ = new frmplay(
        {[this] { mnuauto_Click(); }, [this] { mnuPause_Click(); }, [this] { mnuStop_Click(); }}, client_);
    count_ = new frmcount(client_);
    // Only the box's size matters here; repo later moves it beside the talk bar.
    SetTwipsGeometry(count_, QRect(0, 0, layout::CountWidth, layout::CountHeight));
    back_ = new frmback(client_);
    // The mode bar and the left strip stay hidden until StartUp places and shows them.
    back_->hide();
    back_->SetModeClicked([this](const std::string& mode) { ModeClicked(mode); });
    back_->SetNewClicked([this] { mnuNew_Click(); });
    left_ = new frmleft(client_);
    left_->hide();
    // The strip starts just below the mode bar's design height; StartUp re-places it under the
    // bar's actual height.
    MoveTwips(left_, 0, frmback::DesignHeight);
    left_->SetClicked([this] { LeftColumnClicked(); });
    // The view's window exists from the start; its device and rig come with start-up.
    avatarView_ = new frmspeech(client_);
    avatarView_->hide();
    // The filter lets eventFilter move the View panel whenever the view is resized.
    avatarView_->installEventFilter(this);
    for (QWidget* window : std::initializer_list<QWidget*>{talk_, play_, count_})
        window->hide();
    settings_ = new frmsettings(this);
    settings_->hide();
    // Panels are created before the view frame because CreateViewFrame reads the Speech panel.
    // Both come after talk_, play_ and settings_, which their callbacks use.
    CreatePanels();
    CreateViewFrame();
    elapsedTimer_.setInterval(ElapsedTickMs);
    connect(&elapsedTimer_, &QTimer::timeout, count_, &frmcount::Tick);
    CreateMenus();
    const QFont script = talk_->Text1()->font();
    // Starting from the editor's own font, the font dialog's first offer matches what the script
    // already shows.
    fontChoice_ = {script.family(), script.pointSizeF(), script.bold()};
    // The layout follows the client area, the part of the main window below the menus.
    client_->installEventFilter(this);
}

MDIForm1::~MDIForm1() = default;

// Builds the menu bar. Several items are wired to state checks, so the order of calls in StartUp
// and st_mode decides when they become usable.
void MDIForm1::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuNew_ = file->addAction(QStringLiteral("New..."));
    mnuNew_->setObjectName(QStringLiteral("mnuNew"));
    // File > New stays disabled until st_mode applies a mode whose rule enables it.
    mnuNew_->setEnabled(false);
    connect(mnuNew_, &QAction::triggered, this, &MDIForm1::mnuNew_Click);
    auto fileCommand = [this, file](const char* caption, const char* name, void (MDIForm1::*command)()) {
        QAction* action = file->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, command);
    };
    fileCommand("Open...", "mnuopenproject", &MDIForm1::mnuopenproject_Click);
    fileCommand("Save", "mnusave", &MDIForm1::mnusave_Click);
    fileCommand("Save as...", "mnusaveas", &MDIForm1::mnusaveas_Click);
    file->addSeparator();
    QAction* exportVideo = file->addAction(QStringLiteral("Export Video..."));
    exportVideo->setObjectName(QStringLiteral("mnuexportvideo"));
    connect(exportVideo, &QAction::triggered, this, [this] { ExportVideoFromStudio(*this); });
    // Not while the voice is talking: the export speaks the same script with the same engine.
    connect(file, &QMenu::aboutToShow, this, [exportVideo] { exportVideo->setEnabled(!Talking); });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    connect(exit, &QAction::triggered, this, &MDIForm1::mnuExit_Click);

    editMenu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
    auto edit = [this](const char* caption, const char* name, QKeySequence shortcut,
                       void (frmtalk::*command)()) {
        QAction* action = editMenu_->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, [this, command] {
            // While the voice is talking, Cut, Copy and Paste do nothing, even by shortcut.
            if (!Talking)
                (talk_->*command)();
        });
    };
    edit("Cu&t", "mnuCut", QKeySequence::Cut, &frmtalk::CutClicked);
    edit("&Copy", "mnuCopy", QKeySequence::Copy, &frmtalk::CopyClicked);
    edit("&Paste", "mnuPaste", QKeySequence::Paste, &frmtalk::PasteClicked);

    QMenu* modes = menuBar()->addMenu(QStringLiteral("&Mode"));
    for (std::size_t index = 0; index < Modes().size(); ++index) {
        const StudioMode& info = Modes()[index];
        QAction* action = modes->addAction(QString::fromUtf8(info.caption));
        action->setObjectName(QString::fromUtf8(info.menuName));
        action->setCheckable(true);
        // Only the studio item starts checked, matching the mode StartUp applies.
        action->setChecked(info.mode == "studio");
        const std::string mode(info.mode);
        // The item does exactly what the mode bar's label does; the check marks follow the mode applied.
        connect(action, &QAction::triggered, this, [this, action, mode] {
            // A checkable action has already flipped its check when triggered fires. Flipping it
            // back means the check changes only when st_mode applies the mode, which ModeClicked
            // skips while the left column is closed.
            action->setChecked(!action->isChecked());
            ModeClicked(mode);
        });
        // modeActions_ is indexed in Modes() order, which ModeAction and st_mode rely on.
        modeActions_[index] = action;
    }

    QMenu* talk = menuBar()->addMenu(QStringLiteral("&Talk"));
    talk->setObjectName(QStringLiteral("mnubroadcast"));
    // The Talk menu stays disabled until the broadcast mode's rule enables it.
    talk->menuAction()->setEnabled(false);
    mnubroadcast_ = talk;
    auto talkCommand = [this, talk](const char* caption, const char* name, void (MDIForm1::*command)()) {
        QAction* action = talk->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, command);
    };
    talkCommand("Start", "mnuauto", &MDIForm1::mnuauto_Click);
    talkCommand("Pause", "mnuPause", &MDIForm1::mnuPause_Click);
    talkCommand("Stop", "mnuStop", &MDIForm1::mnuStop_Click);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuzoom"));
    auto camera = [this, view](const char* caption, const char* name, void (frmspeech::*step)()) {
        QAction* action = view->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        connect(action, &QAction::triggered, this, [this, step] {
            if (avatarView_)
                (avatarView_->*step)();
        });
    };
    camera("Zoom In", "mnuIn", &frmspeech::ZoomIn);
    camera("Zoom Out", "mnuOut", &frmspeech::ZoomOut);
    view->addSeparator();
    camera("Move Up", "mnuUp", &frmspeech::MoveUp);
    camera("Move Left", "mnuLeft", &frmspeech::MoveLeft);
    camera("Move Right", "mnuRight", &frmspeech::MoveRight);
    camera("Move Down", "mnuDown", &frmspeech::MoveDown);
    view->addSeparator();
    mnurotate_ = view->addAction(QStringLiteral("Rotate"));
    mnurotate_->setObjectName(QStringLiteral("mnurotate"));
    mnurotate_->setCheckable(true);
    connect(mnurotate_, &QAction::triggered, this, [this] {
        // The check is set from RotateMode after toggling it, so the item shows the global's real
        // state. This holds even when the View panel's rotate button triggers this same action.
        RotateMode = !RotateMode;
        mnurotate_->setChecked(RotateMode);
    });
    view->addSeparator();
    camera("Reset", "mnufront", &frmspeech::frnt_view);

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    QAction* audio = settings->addAction(QStringLiteral("Audio..."));
    audio->setObjectName(QStringLiteral("mnuaduio"));
    connect(audio, &QAction::triggered, this, [this] {
        settings_->show();
        settings_->raise();
        settings_->activateWindow();
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents = help->addAction(QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("mnuContents"));
    connect(contents, &QAction::triggered, this, &MDIForm1::mnuContents_Click);
    QAction* about = help->addAction(QStringLiteral("About Morvane..."));
    about->setObjectName(QStringLiteral("mnuabout"));
    connect(about, &QAction::triggered, this, &MDIForm1::mnuabout_Click);
}

void MDIForm1::mnuContents_Click() {
    // While the viewer is open, Contents only brings it to the front; a closed one is replaced by a new one.
    if (!help_ || !help_->isVisible())
        help_ = std::make_unique<FrmHelp>(
            QString::fromStdString(AppPath.empty() ? ApplicationFolder() : AppPath));
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MDIForm1::mnuabout_Click() {
    if (Talking)
        return;
    // As with Contents, a visible box is only raised; a hidden one is destroyed and rebuilt. Its
    // size follows the same SmallFonts test that decides PackScriptToolbar.
    if (!about_ || !about_->isVisible())
        about_ = std::make_unique<frmabout>(SmallFonts == 0 ? frmabout::Size::LargeFonts
                                                            : frmabout::Size::Designed);
    about_->show();
    about_->raise();
}

bool MDIForm1::StartUp(const std::function<void()>& onStarted) {
    ScreenResolutionTest();
    // Placing the mode bar at the top and the strip directly below its real height must come
    // before MainResized, which sizes the strip from its top.
    move(0, 0);
    SpeakerOn = true;
    BackdropFile = std::string(DefaultBackdropFile);
    const QRect bar = TwipsGeometry(back_);
    SetTwipsGeometry(left_,
                     QRect(0, bar.top() + bar.height(), frmleft::DesignWidth, TwipsGeometry(left_).height()));
    MoveTwips(back_, 0, 0);
    back_->show();
    left_->show();
    ScreenOn = true;
    back_->SetLabelColour("studio", FindMode("studio")->highlight);
    AppPath = ApplicationFolder();
    // The settings are read before the first layout and before the view is created, so the view
    // starts from the stored values.
    ld_settings();

    if (SmallFonts == 0)
        PackScriptToolbar();
    // MainResized gives the view its size before CreateView builds the device for it.
    MainResized();
    if (!avatarView_->CreateView())
        return false;
    repo();
    // The marker shows the backdrop the settings file gave the rig, so the two never disagree.
    BackdropIndex = std::max(BackdropIndexOf(BackdropFile), 0);
    static_cast<frmnewt*>(Panel(PanelKind::Scene))->ShowMarker(BackdropIndex);
    CurrentMode = "studio";
    // Applying studio shows the view, the Scene panel and the View panel, and hides the rest.
    st_mode();
    QCoreApplication::processEvents();
    // The audio settings call back into the view, so these hooks are set before ld_set loads the
    // voice.
    settings_->SetDecideViseme([this] { avatarView_->decide_viseme(); });
    settings_->SetDrawCost([this] { return avatarView_->MouthDrawCostMilliseconds(); });
    if (!settings_->ld_set())
        return false;
    // Only after ld_set succeeds do the editor's and talk bar's speech commands reach the voice.
    SetSpeechCommands(settings_->Commands());
    QCoreApplication::processEvents();
    settings_->hide();
    // Example: 8 steps each add CameraStepSize to CameraZ, so the camera ends 8 steps closer than
    // it began, with a frame drawn at each step.
    for (int step = 0; step < CameraStartUpSteps; ++step) {
        CameraZ += CameraStepSize;
        avatarView_->zoom_in();
        avatarView_->RenderScene();
    }
    Talking = false;
    // Reading the rig, compiling the shaders and starting the voice leave megabytes of freed heap behind,
    // which the allocator would otherwise hold for the whole run.
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    if (onStarted)
        onStarted();
    // This is set only at the very end. Until then, ModeClicked only records CurrentMode and
    // leaves the windows as they are.
    LeftColumnOpen = true;
    started_ = true;
    return true;
}

void MDIForm1::PackScriptToolbar() {
    // On a large-font screen the buttons' fixed-size pictures need less room between them.
    const struct {
        const char* name;
        int left;
    } packed[] = {{"pic_cut", 90},    {"Pic_copy", 552},    {"Pic_paste", 1008},
                  {"Image3", 1512},   {"Image2", 2244},     {"Image1", 2988},
                  {"pic_left", 3780}, {"pic_middle", 4512}, {"pic_right", 5256}};
    // Each position is a left edge in twips; the button keeps its height on screen. A name the
    // editor does not have is skipped.
    for (const auto& button : packed)
        if (PictureButton* found = talk_->Button(QString::fromUtf8(button.name)))
            found->move(TwipsToPixels(button.left), found->y());
}

void MDIForm1::mnuauto_Click() {
    SpeechText = talk_->Script().toStdString();
    // An empty script starts nothing: the timer, counters and editor stay as they are.
    if (SpeechText.empty())
        return;
    count_->ResetCounters();
    talk_->hide();
    editMenu_->setEnabled(false);
    elapsedTimer_.start();
    // Talking is set before the voice starts, so the Edit, New, About and font commands are
    // already blocked while it speaks.
    Talking = true;
    play_->SetStatus(TalkStatus::Talking);
    frame_->SetStatusPicture(StatusPictureName(TalkStatus::Talking));
    if (speech_.start_speech)
        speech_.start_speech();
}

void MDIForm1::mnuPause_Click() {
    bool nowPaused;
    // The same command both pauses and resumes. The timer stops on pause and restarts on resume,
    // so paused time is not counted.
    if (SpeechPaused) {
        elapsedTimer_.start();
        play_->SetStatus(TalkStatus::Talking);
        frame_->SetStatusPicture(StatusPictureName(TalkStatus::Talking));
        nowPaused = false;
    } else {
        elapsedTimer_.stop();
        play_->SetStatus(TalkStatus::Paused);
        frame_->SetStatusPicture(StatusPictureName(TalkStatus::Paused));
        nowPaused = true;
    }
    // The voice reads the paused state as it was before this command.
    if (speech_.pause_speech)
        speech_.pause_speech();
    SpeechPaused = nowPaused;
}

void MDIForm1::mnuStop_Click() {
    // Stopping the timer leaves the last elapsed count on screen; the counters are reset only by
    // the next Start.
    elapsedTimer_.stop();
    play_->SetStatus(TalkStatus::Stopped);
    frame_->SetStatusPicture(StatusPictureName(TalkStatus::Stopped));
    // SpeechText is re-read from the editor before the voice stops.
    SpeechText = talk_->Script().toStdString();
    if (speech_.stop_speech)
        speech_.stop_speech();
}

void MDIForm1::mnuExit_Click() {
    // With no question set, Exit does nothing.
    if (!askExit_ || !askExit_())
        return;
    save_settings();
    // Pending events run after the save and after Talking is cleared, before the view is torn
    // down.
    QCoreApplication::processEvents();
    elapsedTimer_.stop();
    Talking = false;
    QCoreApplication::processEvents();
    avatarView_->Cleanup();
    // The device globals are released only after the view's Cleanup has used them.
    ReleaseDeviceGlobals();
    QCoreApplication::exit(0);
}

void MDIForm1::closeEvent(QCloseEvent* event) {
    // A close request from the window system ends the program at once, without the question; the
    // settings are kept as File > Exit keeps them, since closing the window is how most people leave.
    event->accept();
    save_settings();
    QCoreApplication::exit(0);
}

} // namespace morvane
