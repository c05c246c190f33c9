/*
 * Builds the black left strip and its one picture button. A click calls the stored callback if one
 * is set. CentreButton puts the button's top at half the strip's height in twips.
 */
#include "shell/frmleft.h"

#include "widgets/PictureButton.h"
#include "widgets/TwipGeometry.h"

namespace morvane {

namespace {
constexpr int ButtonLeft = 15, ButtonWidth = 225, ButtonHeight = 480;
}

frmleft::frmleft(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmleft"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    SetTwipsGeometry(this, QRect(0, 0, DesignWidth, 6000));
    image1_ = new PictureButton(QString::fromUtf8(OpenPicture), this);
    image1_->setObjectName(QStringLiteral("Image1"));
    SetTwipsGeometry(image1_, QRect(ButtonLeft, 0, ButtonWidth, ButtonHeight));
    image1_->ShowPicture(QString::fromUtf8(OpenPicture), PictureLook::Normal);
    connect(image1_, &PictureButton::clicked, this, [this] {
        if (clicked_)
            clicked_();
    });
    CentreButton();
}

void frmleft::CentreButton() {
    // Example: a 6000-twip strip puts the top at 3000, so the button's top edge sits at the
    // centre, not its middle.
    SetTwipsTop(image1_, TwipsGeometry(this).height() / 2);
}

} // namespace morvane
