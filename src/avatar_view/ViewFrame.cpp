/*
 * Puts the bars, switches and talk controls on the frmspeech widget and keeps them placed. The
 * constructor sets the bar margins and grey background and creates three switches. It also creates
 * three hidden talk buttons, a hidden status label and a hidden black cover. An event filter on
 * the view re-places them on every resize and clears the talk buttons' highlight on mouse moves.
 * The click handlers toggle AvatarState's ScreenOn, SpeakerOn and ViewMaximized, and reach beyond
 * the view only through the commands.
 */
#include "avatar_view/ViewFrame.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "widgets/PictureButton.h"
#include "widgets/PictureStore.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>

#include <cmath>

namespace morvane {

namespace {
constexpr int SwitchSize = 26, SwitchTop = 5;
// These are measured from the view's right edge. For example, at width 640 the power switch sits
// at x 590, full view at 560 and the speaker at 530.
constexpr int SpeakerFromRight = 110, FullViewFromRight = 80, PowerFromRight = 50;
constexpr int TalkButtonWidth = 59, TalkButtonHeight = 27, StatusWidth = 65, StatusHeight = 32;
// The buttons are 63 pixels apart and 59 wide, leaving a 4-pixel gap. Index i of this array,
// TalkPictures, TalkNames and talkCommands is the same button: Stop, Pause, Start.
constexpr int TalkButtonLefts[] = {14, 77, 140};
constexpr int StatusLeft = 213;
const char* const TalkPictures[] = {"stop", "pause", "start"};
const char* const TalkNames[] = {"Picture2", "Picture3", "Picture4"};
} // namespace

// With the view as its QObject parent, this object is deleted with the view.
ViewFrame::ViewFrame(frmspeech* view, ViewFrameCommands commands)
    : QObject(view), view_(view), commands_(std::move(commands)) {
    // The bars are the view's own background: the scene is drawn inside them.
    view_->layout()->setContentsMargins(SideBar, TopBar, SideBar, BottomBar);
    view_->setAttribute(Qt::WA_NoSystemBackground, false);
    view_->setAutoFillBackground(true);
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    view_->setPalette(palette);
    view_->setMouseTracking(true);

    // A null tip leaves the switch without a tooltip, as the power switch is.
    auto makeSwitch = [this](const char* name, const char* picture, const char* tip) {
        auto* button = new PictureButton(QString::fromUtf8(picture), view_);
        button->setObjectName(QString::fromUtf8(name));
        button->resize(SwitchSize, SwitchSize);
        button->ShowPicture(QString::fromUtf8(picture), PictureLook::Normal);
        if (tip)
            button->setToolTip(QString::fromUtf8(tip));
        return button;
    };
    imgSpeak_ = makeSwitch("Img_speak", "speaker_on", "Speaker");
    imgScreen_ = makeSwitch("img_screen", "full_view", "Full Screen");
    imgPower_ = makeSwitch("img_power", "power_on", nullptr);
    connect(imgSpeak_, &PictureButton::clicked, this, &ViewFrame::Img_speak_Click);
    connect(imgScreen_, &PictureButton::clicked, this, &ViewFrame::img_screen_Click);
    connect(imgPower_, &PictureButton::clicked, this, &ViewFrame::img_power_Click);

    // These point into this object's own commands_, so they stay valid while the buttons'
    // connections live. Each click checks that its command is set.
    const std::function<void()>* talkCommands[] = {&commands_.stop, &commands_.pause, &commands_.start};
    for (int index = 0; index < 3; ++index) {
        auto* button = new PictureButton(QString::fromUtf8(TalkPictures[index]), view_);
        button->setObjectName(QString::fromUtf8(TalkNames[index]));
        button->setGeometry(TalkButtonLefts[index], 0, TalkButtonWidth, TalkButtonHeight);
        button->ShowPicture(QString::fromUtf8(TalkPictures[index]), PictureLook::Normal);
        button->hide();
        const std::function<void()>* command = talkCommands[index];
        connect(button, &PictureButton::clicked, this, [command] {
            if (*command)
                (*command)();
        });
        // hover_ marks a highlighted button. The view's next mouse move, which arrives only when
        // the pointer is off the buttons, returns all three to Normal.
        connect(button, &PictureButton::hovered, this, [this, button] {
            button->ShowPicture(button->PictureName(), PictureLook::Highlighted);
            hover_ = true;
        });
        talk_[index] = button;
    }
    image3_ = new QLabel(view_);
    image3_->setObjectName(QStringLiteral("Image3"));
    // The label is sized before its first picture because SetStatusPicture scales the picture to
    // the label's size.
    image3_->resize(StatusWidth, StatusHeight);
    image3_->hide();
    SetStatusPicture(QStringLiteral("status_stopped"));

    picmain_ = new QWidget(view_);
    picmain_->setObjectName(QStringLiteral("picmain"));
    picmain_->setAutoFillBackground(true);
    QPalette black = picmain_->palette();
    black.setColor(QPalette::Window, Qt::black);
    picmain_->setPalette(black);
    // The cover stays hidden until the screen power is switched off.
    picmain_->hide();

    view_->installEventFilter(this);
    // Places everything once, before any resize event arrives.
    Resized();
}

void ViewFrame::SetStatusPicture(const QString& picture) {
    image3_->setPixmap(Picture(picture, PictureLook::Normal, image3_->size()));
    image3_->setProperty("picture", picture);
}

void ViewFrame::Resized() {
    const int width = view_->width(), height = view_->height();
    // For example, at height 480 the bottom bar starts at 440 and the switches at y 445.
    const int barTop = height - BottomBar;
    imgPower_->move(width - PowerFromRight, barTop + SwitchTop);
    imgScreen_->move(width - FullViewFromRight, barTop + SwitchTop);
    imgSpeak_->move(width - SpeakerFromRight, barTop + SwitchTop);
    for (int index = 0; index < 3; ++index)
        talk_[index]->move(TalkButtonLefts[index], barTop + SwitchTop);
    image3_->move(StatusLeft, barTop + SwitchTop);
    // The cover is re-placed only while the screen is off, when it is shown. For example, at 640
    // by 480 it is 620 by 430 at (10, 10).
    if (!ScreenOn)
        picmain_->setGeometry(SideBar, SideBar, width - 2 * SideBar, height - BottomBar - SideBar);
}

bool ViewFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::Resize)
            Resized();
        else if (event->type() == QEvent::MouseMove && hover_) {
            for (PictureButton* button : talk_)
                button->ShowPicture(button->PictureName(), PictureLook::Normal);
            hover_ = false;
        }
    }
    // The event is never consumed, so the view still handles its own resizes and mouse moves.
    return QObject::eventFilter(watched, event);
}

void ViewFrame::img_screen_Click() {
    // Talk buttons and status show only in full view. The layout command runs after ViewMaximized
    // has changed.
    ViewMaximized = !ViewMaximized;
    imgScreen_->ShowPicture(QString::fromUtf8(ViewMaximized ? "normal_view" : "full_view"),
                            PictureLook::Normal);
    for (PictureButton* button : talk_)
        button->setVisible(ViewMaximized);
    image3_->setVisible(ViewMaximized);
    if (commands_.layout)
        commands_.layout();
}

void ViewFrame::img_power_Click() {
    // ScreenOn is cleared before Resized, so Resized places the cover.
    if (ScreenOn) {
        imgPower_->ShowPicture(QStringLiteral("power_off"), PictureLook::Normal);
        ScreenOn = false;
        // The scene is a native window: only a native cover lies over it.
        picmain_->setAttribute(Qt::WA_NativeWindow);
        Resized();
        picmain_->show();
        picmain_->raise();
    } else {
        // The cover is hidden before ScreenOn is set, so no Resized in between moves it.
        imgPower_->ShowPicture(QStringLiteral("power_on"), PictureLook::Normal);
        picmain_->hide();
        ScreenOn = true;
    }
}

void ViewFrame::Img_speak_Click() {
    if (SpeakerOn) {
        // Muting saves the volume and the thumb, rounded (for example 123.6 becomes 124), then
        // sets the volume to 0 and leaves the thumb where it is. An unset command saves 0.
        mutedVolume_ = commands_.volume ? commands_.volume() : 0;
        mutedThumb_ = commands_.volumeThumb ? std::round(commands_.volumeThumb()) : 0;
        if (commands_.setVolume)
            commands_.setVolume(0);
        SpeakerOn = false;
        imgSpeak_->ShowPicture(QStringLiteral("speaker_muted"), PictureLook::Normal);
    } else {
        // Unmuting restores both saved values, each only if its command is set.
        if (commands_.setVolume)
            commands_.setVolume(mutedVolume_);
        if (commands_.setVolumeThumb)
            commands_.setVolumeThumb(mutedThumb_);
        SpeakerOn = true;
        imgSpeak_->ShowPicture(QStringLiteral("speaker_on"), PictureLook::Normal);
    }
}

} // namespace morvane
