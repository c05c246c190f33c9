#pragma once
// The avatar view's frame: four dark bars around the scene, and in the bottom bar the speaker, full-view
// and screen power switches (and, in full view only, Start, Pause and Stop with the talk status). The
// view itself knows nothing of the voice or the layout: what the switches reach comes in as commands.

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace morvane {

class PictureButton;
class frmspeech;

struct ViewFrameCommands {
    std::function<void()> start, pause, stop;
    // The full-view switch has changed ViewMaximized: the main window lays its windows out again.
    std::function<void()> layout;
    // The volume slider of the audio settings and the left edge of the Speech panel's volume thumb.
    std::function<int()> volume;
    std::function<void(int)> setVolume; // sets the slider and applies it to the voice
    std::function<double()> volumeThumb;
    std::function<void(double)> setVolumeThumb;
};

class ViewFrame : public QObject {
    Q_OBJECT
public:
    ViewFrame(frmspeech* view, ViewFrameCommands commands);

    void img_screen_Click(); // full view
    void img_power_Click();  // screen power
    void Img_speak_Click();  // speaker
    void SetStatusPicture(const QString& picture);

    PictureButton* SpeakerSwitch() const { return imgSpeak_; }
    PictureButton* FullViewSwitch() const { return imgScreen_; }
    PictureButton* PowerSwitch() const { return imgPower_; }
    PictureButton* TalkButton(int index) const { return talk_[index]; } // Stop, Pause, Start
    QLabel* StatusPicture() const { return image3_; }
    QWidget* Cover() const { return picmain_; }

    // Frame bar sizes in pixels.
    static constexpr int TopBar = 30, SideBar = 10, BottomBar = 40;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Resized();

    frmspeech* view_;
    ViewFrameCommands commands_;
    PictureButton* imgSpeak_ = nullptr;
    PictureButton* imgScreen_ = nullptr;
    PictureButton* imgPower_ = nullptr;
    PictureButton* talk_[3] = {};
    QLabel* image3_ = nullptr;
    QWidget* picmain_ = nullptr;
    int mutedVolume_ = 0;
    double mutedThumb_ = 0;
    bool hover_ = false;
};

} // namespace morvane
