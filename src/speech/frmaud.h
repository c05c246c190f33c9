#pragma once
// The Speech panel: a Rate bar and a Volume bar. A left-button press on a bar puts its thumb at the
// pressed point and sets the voice's rate or volume from the step of the bar the press landed in,
// through the audio settings window's sliders. The bars do not drag: each press sets one value.

#include "panels/CollapsiblePanel.h"

#include <array>

namespace morvane {

class frmsettings;
class PictureButton;

class frmaud : public CollapsiblePanel {
    Q_OBJECT
public:
    // The bar is 31 steps of 73 twips; step k is the open interval from 73k to 73(k + 1).
    static constexpr int StepWidth = 73, StepCount = 31;
    static constexpr int BarLeft = 1140;
    // A press moving back never leaves the thumb further right than this, a press moving on never
    // further left than BarLeft: both compared with the thumb's place before the press.
    static constexpr int ThumbRightBound = 2130;
    static constexpr std::array<int, StepCount> VolumeSteps{0,  4,  7,  10, 13, 17, 21, 24, 27, 30, 34,
                                                            37, 41, 44, 47, 51, 54, 58, 61, 64, 67, 71,
                                                            75, 78, 82, 86, 89, 92, 95, 97, 100};
    static int RateOfStep(int step) { return step - 20; }

    frmaud(frmsettings* settings, QWidget* parent);

    // A press on a bar, X in twips from the bar's left edge.
    void RatePress(Qt::MouseButton button, double x);
    void VolumePress(Qt::MouseButton button, double x);

    double RateThumbLeft() const { return rate_.thumbLeft; }
    double VolumeThumbLeft() const { return volume_.thumbLeft; }
    // The thumbs' places come back from the settings file, and the speaker switch puts the volume thumb
    // back when it unmutes.
    void SetRateThumbLeft(double left);
    void SetVolumeThumbLeft(double left);
    PictureButton* picbar1() const { return rate_.bar; }
    PictureButton* picslide2() const { return volume_.bar; }
    QWidget* RateThumb() const { return rate_.thumb; }
    QWidget* VolumeThumb() const { return volume_.thumb; }
    bool IsBarHovered() const { return barHover_; }

protected:
    void BackgroundHovered() override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Bar {
        PictureButton* bar = nullptr;
        QWidget* thumb = nullptr;
        double thumbLeft = 0;
        double lastX = 0;
        int top = 0;
    };
    void Press(Bar& bar, Qt::MouseButton button, double x, bool rate);
    void PlaceThumb(Bar& bar, double left);
    void ShowBarLook(Bar& bar, bool highlighted);
    Bar CreateBar(const char* barName, const char* thumbName, int barTop, int thumbTop, bool rate);

    frmsettings* settings_;
    Bar rate_;
    Bar volume_;
    bool barHover_ = false;
};

} // namespace morvane
