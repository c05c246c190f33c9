// The main window's layout: the modes, the placing of every child window in twips, the main window's
// resize, the left column, and the re-stacking of the panels after one is expanded or collapsed.
#include "shell/MDIForm1.h"

#include "avatar_view/ViewFrame.h"
#include "avatar_view/frmspeech.h"
#include "panels/CollapsiblePanel.h"
#include "panels/frmTitle.h"
#include "panels/frmcamera.h"
#include "panels/frmconfigure.h"
#include "panels/frmlights.h"
#include "panels/frmnewt.h"
#include "panels/frmtxt.h"
#include "shell/LayoutTable.h"
#include "shell/Modes.h"
#include "shell/ShellState.h"
#include "shell/frmback.h"
#include "shell/frmcount.h"
#include "shell/frmleft.h"
#include "speech/frmaud.h"
#include "speech/frmplay.h"
#include "speech/frmsettings.h"
#include "speech/frmtalk.h"
#include "widgets/LimitedTextEdit.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QAction>
#include <QEvent>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTextEdit>

namespace morvane {

namespace {

// The windows each mode shows (S), hides (H) or leaves as they were (-), in the order of the rows below.
enum ModeWindow { View, Scene, Camera, Lights, Speech, Avatar, Title, Text, Editor, TalkBar, Count };
// One row of the mode table: which windows to show or hide, and what the mode does to the menus
// and to Talking.
struct ModeRule {
    std::string_view mode;
    const char* windows; // one letter per ModeWindow
    char newEnabled;     // File > New: 'y', 'n' or '-' (unchanged)
    bool talkMenuEnabled;
    bool clearsTalking;
};
// Example, design "-HSSHHSSS-H": the view is left as it was; Scene is hidden; the View panel and
// Lights are shown; Speech and Avatar are hidden; Title, Text and the editor are shown; the talk
// bar is left alone; the count is hidden. The mode also enables New and clears Talking.
constexpr ModeRule ModeRules[] = {
    {"studio", "SSSHHHHHHHH", '-', false, false},
    {"design", "-HSSHHSSS-H", 'y', false, true},
    {"control", "SHSSSSHH--H", 'y', false, true},
    {"broadcast", "-HS-HHHHHSS", 'n', true, false},
};

// QRect::right() is left+width-1. This gives the edge just past the rectangle, so a neighbour
// placed here touches it without overlap. Bottom does the same for the lower edge.
int Right(const QRect& twips) {
    return twips.left() + twips.width();
}
int Bottom(const QRect& twips) {
    return twips.top() + twips.height();
}

} // namespace

void MDIForm1::CreatePanels() {
    for (int index = 0; index < PanelKindCount; ++index) {
        const auto kind = static_cast<PanelKind>(index);
        CollapsiblePanel* panel = nullptr;
        // Every panel is hidden at first; st_mode decides which ones show. Each panel's toggled
        // signal re-stacks whatever lies below it.
        switch (kind) {
        case PanelKind::Speech:
            panel = new frmaud(settings_, client_);
            break;
        case PanelKind::Avatar:
            panel = new frmconfigure(avatarView_, client_);
            break;
        case PanelKind::Lights:
            panel = new frmlights(
                [this] {
                    // Lights changes may arrive before the view has a scene; those are stored
                    // without rendering.
                    if (avatarView_->IsSceneReady())
                        avatarView_->RenderScene();
                },
                client_);
            break;
        case PanelKind::View:
            panel = new frmcamera({[this] { avatarView_->MoveUp(); }, [this] { avatarView_->MoveDown(); },
                                   [this] { avatarView_->MoveLeft(); }, [this] { avatarView_->MoveRight(); },
                                   [this] { avatarView_->ZoomIn(); }, [this] { avatarView_->ZoomOut(); },
                                   [this] { mnurotate_->trigger(); }, [this] { avatarView_->frnt_view(); }},
                                  client_);
            break;
        case PanelKind::Scene:
            panel = new frmnewt(
                [this] {
                    avatarView_->load_start();
                    avatarView_->RenderScene();
                },
                client_);
            break;
        case PanelKind::Title:
            panel = new frmTitle(client_);
            break;
        case PanelKind::Text:
            panel = new frmtxt(
                talk_->Text1(), [this] { SpeechFont(); }, client_);
            break;
        }
        panel->hide();
        connect(panel, &CollapsiblePanel::toggled, this, [this, kind] { Restack(kind); });
        panels_[index] = panel;
    }
}

void MDIForm1::CreateViewFrame() {
    auto* speech = static_cast<frmaud*>(Panel(PanelKind::Speech));
    ViewFrameCommands commands;
    commands.start = [this] { mnuauto_Click(); };
    commands.pause = [this] { mnuPause_Click(); };
    commands.stop = [this] { mnuStop_Click(); };
    commands.layout = [this] {
        // Full view covers the mode bar and the panels; the normal view returns to where it was.
        if (ViewMaximized) {
            // The talk bar then lies over the scene, and the scene is a native window: only a native
            // window shows over it.
            play_->setAttribute(Qt::WA_NativeWindow);
            normalView_ = TwipsGeometry(avatarView_);
            SetTwipsGeometry(avatarView_,
                             QRect(0, 0, PixelsToTwips(client_->width()), PixelsToTwips(client_->height())));
        } else if (normalView_.isValid()) {
            SetTwipsGeometry(avatarView_, normalView_);
        }
        repo();
    };
    commands.volume = [this] { return settings_->VolumeSldr()->value(); };
    // The slider is set, then its scroll handler runs, as a drag would, so the new volume is
    // applied to the voice.
    commands.setVolume = [this](int volume) {
        settings_->VolumeSldr()->setValue(volume);
        settings_->VolumeSldr_Scroll();
    };
    commands.volumeThumb = [speech] { return speech->VolumeThumbLeft(); };
    commands.setVolumeThumb = [speech](double left) { speech->SetVolumeThumbLeft(left); };
    frame_ = new ViewFrame(avatarView_, std::move(commands));
}

QAction* MDIForm1::ModeAction(const std::string& mode) const {
    // Modes() and modeActions_ share one order, as CreateMenus filled them. An unknown mode gives
    // nullptr.
    for (std::size_t index = 0; index < Modes().size(); ++index)
        if (Modes()[index].mode == mode)
            return modeActions_[index];
    return nullptr;
}

void MDIForm1::ModeClicked(const std::string& mode) {
    // The mode is recorded even while the column is closed, so opening it later applies the last
    // one chosen.
    CurrentMode = mode;
    // While the left column is closed a mode only takes effect when it opens again.
    if (LeftColumnOpen) {
        back_->kp_mode();
        st_mode();
    }
}

void MDIForm1::st_mode() {
    const ModeRule* rule = nullptr;
    for (const ModeRule& candidate : ModeRules)
        if (candidate.mode == CurrentMode)
            rule = &candidate;
    // An unknown mode changes nothing: no windows, menus or layout.
    if (!rule)
        return;
    // This order must match ModeWindow and the letters in each rule. The "Camera" letter controls
    // Panel(PanelKind::View).
    QWidget* const windows[] = {avatarView_,
                                Panel(PanelKind::Scene),
                                Panel(PanelKind::View),
                                Panel(PanelKind::Lights),
                                Panel(PanelKind::Speech),
                                Panel(PanelKind::Avatar),
                                Panel(PanelKind::Title),
                                Panel(PanelKind::Text),
                                talk_,
                                play_,
                                count_};
    for (std::size_t index = 0; index < std::size(windows); ++index) {
        if (rule->windows[index] == 'S')
            windows[index]->show();
        else if (rule->windows[index] == 'H')
            windows[index]->hide();
    }
    // Design and control end any talking state; studio and broadcast leave it as it was.
    if (rule->clearsTalking)
        Talking = false;
    mnubroadcast_->menuAction()->setEnabled(rule->talkMenuEnabled);
    for (std::size_t index = 0; index < Modes().size(); ++index)
        modeActions_[index]->setChecked(Modes()[index].mode == CurrentMode);
    if (rule->newEnabled != '-')
        mnuNew_->setEnabled(rule->newEnabled == 'y');
    repo();
}

void MDIForm1::repo() {
    // Lays the windows out from the top-left inward. Positions are computed from geometry set
    // earlier in this same call, so the order of the steps matters.
    CollapsiblePanel* const scene = Panel(PanelKind::Scene);
    CollapsiblePanel* const camera = Panel(PanelKind::View);
    CollapsiblePanel* const lights = Panel(PanelKind::Lights);
    CollapsiblePanel* const speech = Panel(PanelKind::Speech);
    CollapsiblePanel* const avatar = Panel(PanelKind::Avatar);
    CollapsiblePanel* const title = Panel(PanelKind::Title);
    CollapsiblePanel* const text = Panel(PanelKind::Text);
    const QRect bar = TwipsGeometry(back_);
    const QRect strip = TwipsGeometry(left_);
    const int belowBar = Bottom(bar);
    const bool normal = !ViewMaximized;

    // Scene and Title both sit at the strip's right, below the bar; the mode rules never show both
    // at once.
    MoveTwips(scene, Right(strip), belowBar);
    if (normal)
        MoveTwips(avatarView_, Right(TwipsGeometry(scene)) + layout::ViewLeftGap,
                  belowBar + layout::ViewTopGap);
    // The View and Lights panels stand beside the view as wide as it was before this layout.
    QRect view = TwipsGeometry(avatarView_);
    MoveTwips(camera, Right(view), belowBar);
    MoveTwips(title, Right(strip), belowBar);
    SetTwipsTop(speech, belowBar);
    MoveTwips(lights, Right(view) - layout::LightsOffset, Bottom(TwipsGeometry(camera)));
    if (normal) {
        // Example: client 12000 twips wide, Scene 3000, strip 300, View panel 2500:
        // 12000-3000-300-2500-150 = 6050. A result under 20 falls back to 600 twips.
        int width = PixelsToTwips(client_->width()) - TwipsGeometry(scene).width() - strip.width() -
                    TwipsGeometry(camera).width() - layout::ViewWidthMargin;
        if (width < layout::MinimumViewWidth)
            width = layout::NarrowViewWidth;
        SetTwipsWidth(avatarView_, width);
    }
    view = TwipsGeometry(avatarView_);
    const QRect talkBar = TwipsGeometry(play_);
    // In full view the talk bar sits inside the view's bottom edge; otherwise it sits just below
    // the view.
    MoveTwips(play_, view.left(), ViewMaximized ? Bottom(view) - talkBar.height() : Bottom(view));
    SetTwipsLeft(speech, Right(strip));
    SetTwipsLeft(avatar, Right(strip));
    // The script editor fills the main window below the view.
    const int editorTop = Bottom(view) + layout::EditorGap;
    // Example: client 9000 twips high, view bottom 7000: top 7010, height max(1200, 1990) = 1990.
    // The editor may run past a short window rather than shrink below 1200.
    SetTwipsGeometry(
        talk_, QRect(view.left(), editorTop, view.width(),
                     std::max(layout::MinimumEditorHeight, PixelsToTwips(client_->height()) - editorTop)));
    SetTwipsTop(avatar, Bottom(TwipsGeometry(speech)));
    MoveTwips(text, TwipsGeometry(camera).left(), Bottom(TwipsGeometry(lights)));
    MoveTwips(count_, Right(TwipsGeometry(play_)) + layout::CountGap, Bottom(view));
    // In full view the view is raised over the panels, and the talk bar over the view.
    if (ViewMaximized)
        avatarView_->raise(), play_->raise();
}

void MDIForm1::MainResized() {
    const int mainWidth = PixelsToTwips(client_->width());
    const int mainHeight = PixelsToTwips(client_->height());
    // The strip runs from below the mode bar to the bottom edge, its button at half its height.
    SetTwipsHeight(left_, std::max(0, mainHeight - TwipsGeometry(left_).top()));
    left_->CentreButton();
    SetTwipsWidth(back_, mainWidth - layout::ModeBarWidthMargin);
    if (ViewMaximized) {
        SetTwipsGeometry(avatarView_, QRect(0, 0, mainWidth, mainHeight));
    } else {
        // The width must stay positive: under 100 twips it jumps to 900. repo then recomputes the
        // width from the columns anyway.
        int width = mainWidth - layout::ResizeViewWidthMargin;
        if (width < layout::ResizeMinimumWidth)
            width = layout::ResizeNarrowViewWidth;
        int height = mainHeight - TwipsGeometry(back_).height();
        // Example: height 11000, bar 600: 10400-3500 = 6900. Height 3000: 2400-3500 is negative,
        // so the floor 4200-3500 = 700 applies.
        if (height < layout::ResizeMinimumHeight)
            height = layout::ResizeFallbackHeight;
        // A window lower than the margin would give the view a negative height: it keeps the height a
        // very low window gives it.
        height = std::max(height - layout::ResizeViewHeightMargin,
                          layout::ResizeFallbackHeight - layout::ResizeViewHeightMargin);
        const QRect view = TwipsGeometry(avatarView_);
        SetTwipsGeometry(avatarView_, QRect(view.left(), view.top(), width, height));
    }
    repo();
    // The first layout placed the Lights panel beside the view's width from before the resize; the
    // second lines it up under the View panel again, inside the main window.
    repo();
}

std::vector<CollapsiblePanel*> MDIForm1::LeftColumnPanels() const {
    // Broadcast has no left-column panels, so opening or closing the column there only moves the
    // view.
    if (CurrentMode == "studio")
        return {Panel(PanelKind::Scene)};
    if (CurrentMode == "design")
        return {Panel(PanelKind::Title)};
    if (CurrentMode == "control")
        return {Panel(PanelKind::Speech), Panel(PanelKind::Avatar)};
    return {};
}

void MDIForm1::LeftColumnClicked() {
    const int mainWidth = PixelsToTwips(client_->width());
    const QRect scene = TwipsGeometry(Panel(PanelKind::Scene));
    const QRect strip = TwipsGeometry(left_);
    const QRect camera = TwipsGeometry(Panel(PanelKind::View));
    const QRect view = TwipsGeometry(avatarView_);
    QRect placed;
    // Closing hides the current mode's left panels and lets the view start 150 twips past the
    // Scene panel's left, widened by the Scene panel's width. Opening shows them and puts the view
    // 150 twips past the Scene panel's right.
    if (LeftColumnOpen) {
        left_->Image1()->ShowPicture(QString::fromUtf8(frmleft::ClosedPicture), PictureLook::Normal);
        LeftColumnOpen = false;
        for (CollapsiblePanel* panel : LeftColumnPanels())
            panel->hide();
        placed = QRect(scene.left() + layout::ClosedColumnViewLeft, view.top(),
                       mainWidth - strip.width() - camera.width(), view.height());
    } else {
        left_->Image1()->ShowPicture(QString::fromUtf8(frmleft::OpenPicture), PictureLook::Normal);
        LeftColumnOpen = true;
        for (CollapsiblePanel* panel : LeftColumnPanels())
            panel->show();
        placed = QRect(Right(scene) + layout::OpenColumnViewGap, view.top(),
                       mainWidth - scene.width() - strip.width() - camera.width(), view.height());
    }
    // Resizing the view also fires eventFilter, which moves the View panel to the same edge.
    // Lights is moved here directly because only the View panel follows there.
    SetTwipsGeometry(avatarView_, placed);
    SetTwipsLeft(Panel(PanelKind::View), Right(placed));
    SetTwipsLeft(Panel(PanelKind::Lights), Right(placed));
}

// Moves only the panels stacked under the toggled one, and only in modes where both are shown.
// Example: toggling View in design moves Lights under it, then Text under Lights.
void MDIForm1::Restack(PanelKind toggled) {
    CollapsiblePanel* const camera = Panel(PanelKind::View);
    CollapsiblePanel* const lights = Panel(PanelKind::Lights);
    auto lightsUnderView = [&] {
        const QRect view = TwipsGeometry(camera);
        MoveTwips(lights, view.left(), Bottom(view));
    };
    auto textUnderLights = [&] { SetTwipsTop(Panel(PanelKind::Text), Bottom(TwipsGeometry(lights))); };
    switch (toggled) {
    case PanelKind::View:
        lightsUnderView();
        if (CurrentMode == "design")
            textUnderLights();
        break;
    case PanelKind::Title:
        if (CurrentMode == "studio" || CurrentMode == "design")
            lightsUnderView();
        if (CurrentMode == "design")
            textUnderLights();
        break;
    case PanelKind::Lights:
        if (CurrentMode == "design")
            textUnderLights();
        break;
    case PanelKind::Speech:
        if (CurrentMode == "control")
            SetTwipsTop(Panel(PanelKind::Avatar), Bottom(TwipsGeometry(Panel(PanelKind::Speech))));
        break;
    case PanelKind::Text:
    case PanelKind::Scene:
    case PanelKind::Avatar:
        break;
    }
}

bool MDIForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == client_)
            MainResized();
        else if (watched == avatarView_) // the view keeps the View panel at its right edge
            SetTwipsLeft(Panel(PanelKind::View), Right(TwipsGeometry(avatarView_)));
    }
    // The event is always passed on, so the watched widgets still handle their own resizes.
    return QMainWindow::eventFilter(watched, event);
}

void MDIForm1::SpeechFont() {
    if (Talking)
        return;
    // The dialog opens with the last choice laid over the editor's font. A size of zero or below
    // keeps the editor's size, and an empty name keeps its family.
    QFont offered = talk_->Text1()->font();
    if (!fontChoice_.name.isEmpty())
        offered.setFamily(fontChoice_.name);
    if (fontChoice_.size > 0)
        offered.setPointSizeF(fontChoice_.size);
    offered.setBold(fontChoice_.bold);
    std::optional<QFont> font;
    if (askFont_) {
        font = askFont_(offered);
    } else {
        bool chosen = false;
        const QFont answer = QFontDialog::getFont(&chosen, offered, this, QStringLiteral("Font"));
        if (chosen)
            font = answer;
    }
    // A cancelled dialog, or a test question answering nullopt, leaves the font and the stored
    // choice unchanged.
    if (!font)
        return;
    fontChoice_ = {font->family(), font->pointSizeF(), font->bold()};
    // Only family, size and bold are copied, so the editor keeps its other font attributes.
    QFont script = talk_->Text1()->font();
    script.setFamily(font->family());
    script.setPointSizeF(font->pointSizeF());
    script.setBold(font->bold());
    talk_->Text1()->setFont(script);
    static_cast<frmtxt*>(Panel(PanelKind::Text))->Text1()->setText(font->family());
}

void MDIForm1::mnuNew_Click() {
    if (Talking)
        return;
    talk_->Text1()->clear();
    // With the script cleared, Edit stays disabled until something enables it again.
    editMenu_->setEnabled(false);
}

} // namespace morvane
