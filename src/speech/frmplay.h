#pragma once
// The talk bar: Stop, Pause and Start buttons that light up under the pointer, and the talk status
// picture. Its buttons run the Talk menu's commands.

#include <QWidget>

#include <functional>

class QLabel;

namespace morvane {

class PictureButton;

enum class TalkStatus { Stopped, Talking, Paused };

struct TalkCommands {
    std::function<void()> start;
    std::function<void()> pause;
    std::function<void()> stop;
};

class frmplay : public QWidget {
    Q_OBJECT
public:
    explicit frmplay(TalkCommands commands, QWidget* parent = nullptr);

    void SetStatus(TalkStatus status);
    TalkStatus Status() const { return status_; }
    PictureButton* StartButton() const { return picture2_; }
    PictureButton* PauseButton() const { return picture3_; }
    PictureButton* StopButton() const { return picture1_; }
    bool HoverFlag() const { return hover_; }
    // The pointer moving over the strip outside the buttons.
    void StripHovered();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TalkCommands commands_;
    PictureButton* picture1_ = nullptr; // Stop
    PictureButton* picture3_ = nullptr; // Pause
    PictureButton* picture2_ = nullptr; // Start
    QLabel* image1_ = nullptr;          // talk status
    TalkStatus status_ = TalkStatus::Stopped;
    bool hover_ = false;
};

// The picture of a talk status, shared with the avatar view's status picture.
QString StatusPictureName(TalkStatus status);

} // namespace morvane
