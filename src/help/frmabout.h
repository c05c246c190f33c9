#pragma once
// The about box: a borderless picture with a link to the maker's web page. A click on the link opens the
// page and keeps the box; a click anywhere else closes it.

#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace morvane {

// The project's home page; the link shows it without the scheme.
inline constexpr const char* MakerWebAddress = "https://morvane.org";

class frmabout : public QWidget {
    Q_OBJECT
public:
    enum class Size { Designed, LargeFonts };
    // openAddress opens a web address in the desktop's browser (tests record it instead).
    explicit frmabout(Size size, std::function<void(const QString&)> openAddress = {});

    QLabel* Label1() const { return Label1_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* Label1_;
    QPixmap picture_;
    std::function<void(const QString&)> openAddress_;
};

} // namespace morvane
