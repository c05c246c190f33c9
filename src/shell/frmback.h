#pragma once
// The mode bar along the top of the main window: the four mode labels (grey, white under the pointer,
// the current mode's in its highlight colour) and three picture buttons above them.

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <string_view>

class QLabel;

namespace morvane {

class PictureButton;

class frmback : public QWidget {
    Q_OBJECT
public:
    explicit frmback(QWidget* parent = nullptr);

    // Gives the current mode's label its highlight colour; the other labels keep theirs.
    void kp_mode();
    QLabel* ModeLabel(std::string_view mode) const;
    QColor LabelColour(std::string_view mode) const;
    void SetLabelColour(std::string_view mode, const QColor& colour);
    PictureButton* Pic2() const { return pic2_; }
    PictureButton* Pic1() const { return pic1_; }
    PictureButton* Picture1() const { return picture1_; }
    bool HoverFlag() const { return hover_; }

    // A click on a mode label hands over its mode; a click on Pic2 runs File > New.
    void SetModeClicked(std::function<void(const std::string&)> clicked) {
        modeClicked_ = std::move(clicked);
    }
    void SetNewClicked(std::function<void()> clicked) { newClicked_ = std::move(clicked); }

    static constexpr int DesignWidth = 18720, DesignHeight = 1275;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LabelHovered(QLabel* label);
    static void SetColour(QLabel* label, const QColor& colour);

    std::array<QLabel*, 4> labels_{}; // in the order of Modes()
    PictureButton* pic2_ = nullptr;
    PictureButton* pic1_ = nullptr;
    PictureButton* picture1_ = nullptr;
    bool hover_ = false;
    std::function<void(const std::string&)> modeClicked_;
    std::function<void()> newClicked_;
};

} // namespace morvane
