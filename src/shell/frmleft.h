#pragma once
// The black strip at the left of the main window; its one button opens and closes the left column of
// panels and shows which it is.

#include <QWidget>

#include <functional>

namespace morvane {

class PictureButton;

class frmleft : public QWidget {
    Q_OBJECT
public:
    explicit frmleft(QWidget* parent = nullptr);

    PictureButton* Image1() const { return image1_; }
    // Keeps the button at half the strip's height.
    void CentreButton();
    void SetClicked(std::function<void()> clicked) { clicked_ = std::move(clicked); }

    static constexpr int DesignWidth = 255;
    static constexpr const char* OpenPicture = "smperm";
    static constexpr const char* ClosedPicture = "smnot";

private:
    PictureButton* image1_ = nullptr;
    std::function<void()> clicked_;
};

} // namespace morvane
