#pragma once
// A box that is clicked as a picture box is: a left-button release inside it, with a pointing-hand
// cursor over it. Boxes that draw themselves (thumbnails, colour boxes) build on it.

#include <QMouseEvent>
#include <QWidget>

#include <functional>

namespace morvane {

class ClickableBox : public QWidget {
public:
    ClickableBox(QWidget* parent, std::function<void()> clicked)
        : QWidget(parent), clicked_(std::move(clicked)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked_)
            clicked_();
    }

private:
    std::function<void()> clicked_;
};

} // namespace morvane
