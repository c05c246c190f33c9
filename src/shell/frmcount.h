#pragma once
// The elapsed talking time: hours, minutes and seconds counted by the main window's timer, shown as
// "h:m:s" without leading zeros.

#include <QWidget>

class QLabel;

namespace morvane {

class frmcount : public QWidget {
    Q_OBJECT
public:
    explicit frmcount(QWidget* parent = nullptr);

    void ResetCounters();
    // One second of talking.
    void Tick();
    QString Text() const;

private:
    void ShowCounters();

    QLabel* label3_ = nullptr;
    float hours_ = 0, minutes_ = 0, seconds_ = 0;
};

} // namespace morvane
