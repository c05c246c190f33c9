#include "widgets/PictureButton.h"

#include <QMouseEvent>

namespace morvane {

PictureButton::PictureButton(const QString& picture, QWidget* parent) : QLabel(parent), picture_(picture) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    ShowPicture(picture, PictureLook::Normal);
}

void PictureButton::ShowPicture(const QString& picture, PictureLook look) {
    picture_ = picture;
    look_ = look;
    setPixmap(Picture(picture_, look_, size()));
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    emit hovered();
    // The move ends here: passed on, it would reach the strip the button stands on, whose own move
    // handler puts every button back to its normal look.
    event->accept();
}

void PictureButton::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    setPixmap(Picture(picture_, look_, size()));
}

} // namespace morvane
