#pragma once
// The View panel: on-screen buttons for the camera (four pan arrows, zoom in and out), the rotate switch
// and the reset of the avatar. Each runs the same command as the View menu's item of that name.

#include "panels/CollapsiblePanel.h"

#include <array>
#include <functional>

namespace morvane {

struct CameraCommands {
    std::function<void()> moveUp, moveDown, moveLeft, moveRight, zoomIn, zoomOut, rotate, reset;
};

class frmcamera : public CollapsiblePanel {
    Q_OBJECT
public:
    frmcamera(CameraCommands commands, QWidget* parent);

    // The buttons by their names: Image1 to Image4 (right, up, down, left), Picture1 and Picture2 (zoom
    // out, in), Image6 (rotate), Image7 (reset).
    PictureButton* Button(const char* name) const;
    bool IsButtonHighlighted() const { return buttonHighlighted_; }

protected:
    void BackgroundHovered() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<PictureButton*, 8> buttons_{};
    bool buttonHighlighted_ = false;
};

} // namespace morvane
