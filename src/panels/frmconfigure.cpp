/*
 * Builds the Avatar panel: two switch pictures, each paired with a hidden check box that holds the
 * real state. Toggling a check box writes MouthClosed or ShowMovements; for movements it also
 * refreshes the avatar view's timer. A switch click therefore only has to flip its box and
 * picture. LoadFromState copies the current values into the boxes and pictures.
 */
#include "panels/frmconfigure.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace morvane {

namespace {
constexpr int CaptionLeft = 570, MouthCaptionTop = 870, MovementsCaptionTop = 1560;
constexpr int SwitchLeft = 2445, MouthSwitchTop = 915, MovementsSwitchTop = 1620;
constexpr int SwitchWidth = 255, SwitchHeight = 240;
// The check boxes and the OK button sit outside the panel's visible area.
constexpr int HiddenLeft = 4200;
} // namespace

frmconfigure::frmconfigure(frmspeech* view, QWidget* parent)
    : CollapsiblePanel(PanelKind::Avatar, parent), view_(view) {
    AddCaption("Mouth Closed", CaptionLeft, MouthCaptionTop);
    AddCaption("Show Movements", CaptionLeft, MovementsCaptionTop);
    // Each switch shows the off picture until LoadFromState sets it from the state.
    auto makeSwitch = [this](const char* name, int top) {
        auto* button = new PictureButton(QString::fromUtf8(SwitchOff), this);
        button->setObjectName(QString::fromUtf8(name));
        Place(button, SwitchLeft, top, SwitchWidth, SwitchHeight);
        button->ShowPicture(QString::fromUtf8(SwitchOff), PictureLook::Normal);
        return button;
    };
    image2_ = makeSwitch("Image2", MouthSwitchTop);
    image1_ = makeSwitch("Image1", MovementsSwitchTop);
    check1_ = new QCheckBox(QStringLiteral("Closed"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check7_ = new QCheckBox(QStringLiteral("Show"), this);
    check7_->setObjectName(QStringLiteral("Check7"));
    command3_ = new QPushButton(QStringLiteral("OK"), this);
    command3_->setObjectName(QStringLiteral("Command3"));
    // They sit at a left of 4200 twips, beyond the panel width of 3720.
    for (QWidget* hidden : std::initializer_list<QWidget*>{check1_, check7_, command3_})
        hidden->move(TwipsToPixels(HiddenLeft), 0);

    connect(check1_, &QCheckBox::toggled, this, [](bool checked) { MouthClosed = checked; });
    connect(check7_, &QCheckBox::toggled, this, [this](bool checked) {
        ShowMovements = checked;
        if (view_)
            view_->UpdateMovementTimer();
    });
    // OK hides the whole panel, not just the button.
    connect(command3_, &QPushButton::clicked, this, &QWidget::hide);
    connect(image2_, &PictureButton::clicked, this, &frmconfigure::Image2_Click);
    connect(image1_, &PictureButton::clicked, this, &frmconfigure::Image1_Click);
    LoadFromState();
}

void frmconfigure::LoadFromState() {
    check1_->setChecked(MouthClosed);
    image2_->ShowPicture(QString::fromUtf8(MouthClosed ? SwitchOn : SwitchOff), PictureLook::Normal);
    check7_->setChecked(ShowMovements);
    image1_->ShowPicture(QString::fromUtf8(ShowMovements ? SwitchOn : SwitchOff), PictureLook::Normal);
    // setChecked emits toggled only when the value changes, so the timer is updated here directly
    // for the case where the box already matched.
    if (view_)
        view_->UpdateMovementTimer();
}

void frmconfigure::Image2_Click() {
    // Nothing is redrawn: the closed mouth shows at the next silence the voice reports.
    const bool on = !check1_->isChecked();
    check1_->setChecked(on);
    image2_->ShowPicture(QString::fromUtf8(on ? SwitchOn : SwitchOff), PictureLook::Normal);
    MouthClosed = on;
}

void frmconfigure::Image1_Click() {
    const bool on = !check7_->isChecked();
    image1_->ShowPicture(QString::fromUtf8(on ? SwitchOn : SwitchOff), PictureLook::Normal);
    check7_->setChecked(on); // sets ShowMovements and starts or stops the movement timer
}

void frmconfigure::paintEvent(QPaintEvent* event) {
    CollapsiblePanel::paintEvent(event);
    QPainter painter(this);
    DrawSeparator(painter, 315, 3525, 1410, 1425);
}

} // namespace morvane
