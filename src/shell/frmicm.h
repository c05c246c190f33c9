#pragma once
// The splash window: shown centred while the main window starts up behind it; after one second its
// timer shows the main window once.

#include <QTimer>
#include <QWidget>

#include <functional>

namespace morvane {

class frmicm : public QWidget {
    Q_OBJECT
public:
    // onTimer runs once, from the timer, one second after creation.
    explicit frmicm(std::function<void()> onTimer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer Timer1;
    std::function<void()> onTimer_;
};

} // namespace morvane
