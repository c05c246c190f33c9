/*
 * Builds the talk strip: stop, pause and start picture buttons plus a status picture. A click
 * calls the matching TalkCommands entry if it is set. Hovering a button highlights it and sets
 * hover_, and a move over the strip then redraws all three buttons as normal. SetStatus stores the
 * status and scales its picture to the label's size.
 */
#include "speech/frmplay.h"

#include "widgets/DarkBackground.h"
#include "widgets/PictureButton.h"
#include "widgets/Twips.h"

#include <QLabel>
#include <QPainter>

namespace morvane {

namespace {

constexpr int DesignedWidth = 5505, DesignedHeight = 660;
constexpr int EdgeTop = 15, EdgeBottom = 615;

} // namespace

QString StatusPictureName(TalkStatus status) {
    // Stopped, and any value outside the listed cases, falls through to the stopped picture.
    switch (status) {
    case TalkStatus::Talking:
        return QStringLiteral("status_talking");
    case TalkStatus::Paused:
        return QStringLiteral("status_paused");
    case TalkStatus::Stopped:
        break;
    }
    return QStringLiteral("status_stopped");
}

frmplay::frmplay(TalkCommands commands, QWidget* parent) : QWidget(parent), commands_(std::move(commands)) {
    setMouseTracking(true);
    UseDarkBackground(*this);
    resize(TwipsToPixels(DesignedWidth), TwipsToPixels(DesignedHeight));

    // Every button shares top 100, width 885 and height 405 twips; only the left edge differs.
    auto button = [this](const char* name, const char* picture, int left) {
        auto* created = new PictureButton(QString::fromUtf8(picture), this);
        created->setObjectName(QString::fromUtf8(name));
        created->setGeometry(TwipsToPixels(TwipRect{left, 100, 885, 405}));
        created->ShowPicture(QString::fromUtf8(picture), PictureLook::Normal);
        return created;
    };
    picture1_ = button("Picture1", "stop", 105);
    picture3_ = button("Picture3", "pause", 1035);
    picture2_ = button("Picture2", "start", 1980);
    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setGeometry(TwipsToPixels(TwipRect{3150, 90, 975, 480}));
    // Comes after the label's geometry is set, so the picture is scaled to its 975 by 480 twip
    // size.
    SetStatus(TalkStatus::Stopped);

    connect(picture2_, &PictureButton::clicked, this, [this] {
        if (commands_.start)
            commands_.start();
    });
    connect(picture3_, &PictureButton::clicked, this, [this] {
        if (commands_.pause)
            commands_.pause();
    });
    connect(picture1_, &PictureButton::clicked, this, [this] {
        if (commands_.stop)
            commands_.stop();
    });
    auto highlight = [this](PictureButton* target, const char* picture) {
        // The picture name is a string literal, so the captured pointer stays valid for as long as
        // the connection lasts.
        connect(target, &PictureButton::hovered, this, [this, target, picture] {
            target->ShowPicture(QString::fromUtf8(picture), PictureLook::Highlighted);
            hover_ = true;
        });
    };
    highlight(picture2_, "start");
    highlight(picture3_, "pause");
    highlight(picture1_, "stop");
}

void frmplay::SetStatus(TalkStatus status) {
    status_ = status;
    image1_->setPixmap(Picture(StatusPictureName(status), PictureLook::Normal, image1_->size()));
}

void frmplay::StripHovered() {
    // Nothing happens until some button has been hovered.
    if (!hover_)
        return;
    picture2_->ShowPicture(QStringLiteral("start"), PictureLook::Normal);
    picture3_->ShowPicture(QStringLiteral("pause"), PictureLook::Normal);
    picture1_->ShowPicture(QStringLiteral("stop"), PictureLook::Normal);
}

// Mouse tracking, set in the constructor, delivers these moves without a pressed button.
void frmplay::mouseMoveEvent(QMouseEvent* event) {
    StripHovered();
    QWidget::mouseMoveEvent(event);
}

void frmplay::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    // Draws horizontal edges at 15 and 615 twips across the full width, over the dark background.
    const int top = TwipsToPixels(EdgeTop), bottom = TwipsToPixels(EdgeBottom);
    painter.drawLine(0, top, width(), top);
    painter.drawLine(0, bottom, width(), bottom);
}

} // namespace morvane
