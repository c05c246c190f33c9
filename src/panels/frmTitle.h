#pragma once
// The Title panel: the presentation's title and description, two single-line fields that turn white
// while they hold the keyboard focus. Opening a project fills them; nothing saves them.

#include "panels/CollapsiblePanel.h"

class QLineEdit;

namespace morvane {

class frmTitle : public CollapsiblePanel {
    Q_OBJECT
public:
    explicit frmTitle(QWidget* parent);

    QLineEdit* Text4() const { return text4_; } // title
    QLineEdit* Text3() const { return text3_; } // description

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* text4_ = nullptr;
    QLineEdit* text3_ = nullptr;
};

} // namespace morvane
