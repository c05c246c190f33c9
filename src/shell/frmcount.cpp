/*
 * Shows a black label with the hours, minutes and seconds. Tick adds one second and carries into
 * minutes and hours, ResetCounters sets all three to zero, and each change rewrites the label.
 */
#include "shell/frmcount.h"

#include <QLabel>
#include <QVBoxLayout>

namespace morvane {

frmcount::frmcount(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    label3_ = new QLabel(QStringLiteral("0"), this);
    label3_->setObjectName(QStringLiteral("Label3"));
    label3_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Carlito"));
    font.setPointSize(18);
    label3_->setFont(font);
    label3_->setStyleSheet(QStringLiteral("color: rgb(128, 128, 255); background: black;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label3_);
}

void frmcount::ResetCounters() {
    hours_ = minutes_ = seconds_ = 0;
    ShowCounters();
}

void frmcount::Tick() {
    seconds_ += 1;
    // Carry example: at 0:59:59 a tick takes seconds from 60 to 0 and minutes from 60 to 0, and
    // hours become 1, shown as 1:0:0.
    if (seconds_ >= 60) {
        seconds_ = 0;
        minutes_ += 1;
    }
    if (minutes_ >= 60) {
        minutes_ = 0;
        hours_ += 1;
    }
    ShowCounters();
}

QString frmcount::Text() const {
    return label3_->text();
}

void frmcount::ShowCounters() {
    // Casting the float counters to int prints them with no decimals and no zero padding.
    label3_->setText(QStringLiteral("%1:%2:%3").arg(int(hours_)).arg(int(minutes_)).arg(int(seconds_)));
}

} // namespace morvane
