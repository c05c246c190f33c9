#pragma once
// The Avatar panel: the Mouth Closed and Show Movements switches. Each switch picture mirrors a hidden
// check box, and the check boxes carry the state: MouthClosed, and ShowMovements with the avatar view's
// movement timer.

#include "panels/CollapsiblePanel.h"

class QCheckBox;
class QPushButton;

namespace morvane {

class frmspeech;

class frmconfigure : public CollapsiblePanel {
    Q_OBJECT
public:
    frmconfigure(frmspeech* view, QWidget* parent);

    // Shows the two states as they are now (at load, and after the settings file set them).
    void LoadFromState();
    void Image2_Click(); // Mouth Closed
    void Image1_Click(); // Show Movements
    PictureButton* MouthClosedSwitch() const { return image2_; }
    PictureButton* MovementsSwitch() const { return image1_; }
    QCheckBox* Check1() const { return check1_; }
    QCheckBox* Check7() const { return check7_; }
    QPushButton* Command3() const { return command3_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    frmspeech* view_;
    PictureButton* image2_ = nullptr;
    PictureButton* image1_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QCheckBox* check7_ = nullptr;
    QPushButton* command3_ = nullptr;
};

// The on and off pictures of every switch on the panels.
inline constexpr const char* SwitchOn = "switch_on";
inline constexpr const char* SwitchOff = "switch_off";

} // namespace morvane
