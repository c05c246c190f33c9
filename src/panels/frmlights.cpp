/*
 * Builds the Lights panel's single switch, whose picture name is the light's on or off state.
 */
#include "panels/frmlights.h"

#include "device/D3DUtil.h"
#include "panels/frmconfigure.h"
#include "widgets/PictureButton.h"

#include <QLabel>

namespace morvane {

frmlights::frmlights(std::function<void()> redraw, QWidget* parent)
    : CollapsiblePanel(PanelKind::Lights, parent), redraw_(std::move(redraw)) {
    AddCaption("On", 540, 795);
    image2_ = new PictureButton(QString::fromUtf8(SwitchOff), this);
    image2_->setObjectName(QStringLiteral("Image2"));
    Place(image2_, 1020, 825, 255, 240);
    image2_->ShowPicture(QString::fromUtf8(SwitchOff), PictureLook::Normal);
    connect(image2_, &PictureButton::clicked, this, &frmlights::Image2_Click);
}

void frmlights::Image2_Click() {
    // Flips between the on and off pictures. A picture with any other name leaves the light alone
    // and skips the redraw.
    const QString& shown = image2_->PictureName();
    if (shown == QString::fromUtf8(SwitchOff))
        image2_->ShowPicture(QString::fromUtf8(SwitchOn), PictureLook::Normal);
    else if (shown == QString::fromUtf8(SwitchOn))
        image2_->ShowPicture(QString::fromUtf8(SwitchOff), PictureLook::Normal);
    else
        return;
    // The light changes only after the picture has, and the scene is redrawn only if a redraw
    // function was given.
    ToggleFillLight();
    if (redraw_)
        redraw_();
}

} // namespace morvane
