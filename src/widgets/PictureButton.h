#pragma once
// A button made of a picture: it shows whichever picture it was last given, reports clicks and pointer
// moves, and tells which picture it shows (state is read back from the picture shown).

#include "widgets/PictureStore.h"

#include <QLabel>

namespace morvane {

class PictureButton : public QLabel {
    Q_OBJECT
public:
    PictureButton(const QString& picture, QWidget* parent);

    void ShowPicture(const QString& picture, PictureLook look);
    const QString& PictureName() const { return picture_; }
    PictureLook Look() const { return look_; }

signals:
    void clicked();
    void hovered();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString picture_;
    PictureLook look_ = PictureLook::Normal;
};

} // namespace morvane
