#pragma once
// The Lights panel: one switch for the second, dimmer scene light. The switch's picture is the state.

#include "panels/CollapsiblePanel.h"

#include <functional>

namespace morvane {

class frmlights : public CollapsiblePanel {
    Q_OBJECT
public:
    // redraw draws the scene again once the light has changed.
    frmlights(std::function<void()> redraw, QWidget* parent);

    void Image2_Click();
    PictureButton* LightSwitch() const { return image2_; }

private:
    std::function<void()> redraw_;
    PictureButton* image2_ = nullptr;
};

} // namespace morvane
