#include "shell/MDIForm1.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DInit.h"
#include "device/MediaDir.h"
#include "shell/ShellState.h"
#include "shell/frmcount.h"
#include "speech/frmplay.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTextEdit>

#include <cstdlib>

namespace morvane {

namespace {

constexpr int MainWidthTwips = 15840, MainHeightTwips = 11850;
constexpr int ModeBarHeightTwips = 1275;
constexpr int LeftStripWidthTwips = 255;
constexpr int ViewGapTwips = 30, ViewLeftGapTwips = 50;
constexpr int ViewWidthMarginTwips = 7440, ViewHeightMarginTwips = 3500;
constexpr int MinimumViewWidthTwips = 900, FallbackViewHeightTwips = 4200;
constexpr int CameraStartUpSteps = 8;
constexpr float CameraStepSize = 1.0f;
constexpr int ElapsedTickMs = 1000;
constexpr int TalkBarHeightTwips = 660, CountWidthTwips = 1800, CountGapTwips = 5, EditorGapTwips = 10;

} // namespace

MDIForm1::MDIForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvane"));
    client_ = new QWidget(this);
    client_->setAutoFillBackground(true);
    QPalette black = client_->palette();
    black.setColor(QPalette::Window, Qt::black);
    client_->setPalette(black);
    setCentralWidget(client_);
    resize(TwipsToPixels(MainWidthTwips), TwipsToPixels(MainHeightTwips));
    askExit_ = [this] {
        return QMessageBox::question(this, QStringLiteral("Message from Morvane"),
                                     QStringLiteral("Exit Morvane ?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // The script editor and the voice share one set of speech commands; they reach the voice once it
    // exists (SetSpeechCommands).
    SpeechCommands forwarded{[this] {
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
    play_ = new frmplay(
        {[this] { mnuauto_Click(); }, [this] { mnuPause_Click(); }, [this] { mnuStop_Click(); }}, client_);
    count_ = new frmcount(client_);
    settings_ = new frmsettings(this);
    settings_->hide();
    elapsedTimer_.setInterval(ElapsedTickMs);
    connect(&elapsedTimer_, &QTimer::timeout, count_, &frmcount::Tick);
    CreateMenus();
}

MDIForm1::~MDIForm1() = default;

void MDIForm1::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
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
            if (!Talking)
                (talk_->*command)();
        });
    };
    edit("Cu&t", "mnuCut", QKeySequence::Cut, &frmtalk::CutClicked);
    edit("&Copy", "mnuCopy", QKeySequence::Copy, &frmtalk::CopyClicked);
    edit("&Paste", "mnuPaste", QKeySequence::Paste, &frmtalk::PasteClicked);

    QMenu* talk = menuBar()->addMenu(QStringLiteral("&Talk"));
    talk->setObjectName(QStringLiteral("mnubroadcast"));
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
}

bool MDIForm1::StartUp(const std::function<void()>& onStarted) {
    ScreenResolutionTest();
    move(0, 0);
    SpeakerOn = true;
    BackdropFile = "vsp_bg.x";
    ScreenOn = true;
    AppPath = ApplicationFolder();

    avatarView_ = new frmspeech(client_);
    repo();
    if (!avatarView_->CreateView())
        return false;
    repo();
    CurrentMode = "studio";
    QCoreApplication::processEvents();
    settings_->SetDecideViseme([this] { avatarView_->decide_viseme(); });
    settings_->SetDrawCost([this] { return avatarView_->MouthDrawCostMilliseconds(); });
    if (!settings_->ld_set())
        return false;
    SetSpeechCommands(settings_->Commands());
    QCoreApplication::processEvents();
    settings_->hide();
    for (int step = 0; step < CameraStartUpSteps; ++step) {
        CameraZ += CameraStepSize;
        avatarView_->zoom_in();
        avatarView_->RenderScene();
    }
    Talking = false;
    if (onStarted)
        onStarted();
    LeftColumnOpen = true;
    return true;
}

void MDIForm1::mnuauto_Click() {
    SpeechText = talk_->Script().toStdString();
    if (SpeechText.empty())
        return;
    count_->ResetCounters();
    talk_->hide();
    editMenu_->setEnabled(false);
    elapsedTimer_.start();
    Talking = true;
    play_->SetStatus(TalkStatus::Talking);
    if (speech_.start_speech)
        speech_.start_speech();
}

void MDIForm1::mnuPause_Click() {
    bool nowPaused;
    if (SpeechPaused) {
        elapsedTimer_.start();
        play_->SetStatus(TalkStatus::Talking);
        nowPaused = false;
    } else {
        elapsedTimer_.stop();
        play_->SetStatus(TalkStatus::Paused);
        nowPaused = true;
    }
    // The voice reads the paused state as it was before this command.
    if (speech_.pause_speech)
        speech_.pause_speech();
    SpeechPaused = nowPaused;
}

void MDIForm1::mnuStop_Click() {
    elapsedTimer_.stop();
    play_->SetStatus(TalkStatus::Stopped);
    SpeechText = talk_->Script().toStdString();
    if (speech_.stop_speech)
        speech_.stop_speech();
}

void MDIForm1::repo() {
    if (!avatarView_)
        return;
    // Until the side panels exist, the view stands where the layout puts it beside an empty left column.
    const int left = TwipsToPixels(LeftStripWidthTwips + ViewLeftGapTwips);
    const int top = TwipsToPixels(ModeBarHeightTwips + ViewGapTwips);
    int width = PixelsToTwips(client_->width()) - ViewWidthMarginTwips;
    if (width < 100)
        width = MinimumViewWidthTwips;
    int height = PixelsToTwips(client_->height()) - ModeBarHeightTwips;
    if (height < 100)
        height = FallbackViewHeightTwips;
    height -= ViewHeightMarginTwips;
    const QRect view(left, top, TwipsToPixels(width), TwipsToPixels(std::max(height, 100)));
    avatarView_->setGeometry(view);
    // Until the layout places every window by mode, the talk bar, the elapsed time and the script editor
    // stand under the view, where a user can reach them.
    play_->move(view.left(), view.bottom() + 1);
    count_->setGeometry(play_->geometry().right() + 1 + TwipsToPixels(CountGapTwips), view.bottom() + 1,
                        TwipsToPixels(CountWidthTwips), TwipsToPixels(TalkBarHeightTwips));
    talk_->setGeometry(view.left(), play_->geometry().bottom() + 1 + TwipsToPixels(EditorGapTwips),
                       view.width(),
                       std::max(TwipsToPixels(1200), client_->height() - play_->geometry().bottom() - 4));
}

void MDIForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    repo();
}

void MDIForm1::mnuExit_Click() {
    if (!askExit_ || !askExit_())
        return;
    QCoreApplication::processEvents();
    elapsedTimer_.stop();
    Talking = false;
    QCoreApplication::processEvents();
    ReleaseDeviceGlobals();
    QCoreApplication::exit(0);
}

void MDIForm1::closeEvent(QCloseEvent* event) {
    // A close request from the window system ends the program at once, without the question.
    event->accept();
    QCoreApplication::exit(0);
}

} // namespace morvane
