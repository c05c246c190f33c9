#pragma once
// The avatar view: a borderless child window with the 3D scene. It creates the device, builds the rig
// (a head, a backdrop and 28 mouth and pose frames, exactly one of which is enabled at a time), draws on
// demand, turns viseme ids into mouths, makes small random movements, and moves the camera and the
// avatar.

#include "avatar_view/DrawCostEstimate.h"
#include "avatar_view/RedrawPlanner.h"
#include "avatar_view/RigTable.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace morvane {

class CD3DFrame;
class DeviceWindow;

class frmspeech : public QWidget {
    Q_OBJECT
public:
    explicit frmspeech(QWidget* parent = nullptr);
    ~frmspeech() override;

    // The creation steps: device, default scene, media folder, first mouth, rig. False when there is no
    // device and the program must end (the message has been shown).
    bool CreateView();

    void load_start();
    void RenderScene();
    void decide_viseme();
    void zoom_in();
    void frnt_view();
    // One tick of the movement timer (public so that a test can drive it without waiting).
    void MovementTick();
    // The draw r (1 to 9) of the last tick; 0 before the first.
    int LastMovementDraw() const { return lastMovementDraw_; }
    // Starts or stops the movement timer with ShowMovements.
    void UpdateMovementTimer();

    // Camera steps of the View menu and panel: change one coordinate, apply, draw.
    void ZoomIn();
    void ZoomOut();
    void MoveUp();
    void MoveDown();
    void MoveLeft();
    void MoveRight();

    // Mouse handling of the view, in client pixels.
    void ViewMouseDown(double x, double y);
    void ViewMouseMove(double x, double y, Qt::MouseButtons buttons);
    void ViewMouseUp();

    // Drops the scene graph (every frame and mesh of the rig); textures stay in their cache.
    void Cleanup();

    // Read access for tests and tools.
    DeviceWindow* View() const { return view_; }
    const std::shared_ptr<CD3DFrame>& SceneRootFrame() const { return SceneRoot; }
    const std::shared_ptr<CD3DFrame>& AvatarRootFrame() const { return AvatarRoot; }
    const std::shared_ptr<CD3DFrame>& HeadFrameOf() const { return HeadFrame; }
    const std::shared_ptr<CD3DFrame>& BackdropFrameOf() const { return BackdropFrame; }
    const std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount>& MouthFramesOf() const {
        return MouthFrames;
    }
    bool IsSceneReady() const { return SceneReady; }
    bool IsRigLoading() const { return RigLoading; }
    const std::string& MediaFolderPath() const { return MediaFolder; }
    void SetMediaFolder(std::string folder) { MediaFolder = std::move(folder); }
    bool IsMovementTimerActive() const { return Timer1.isActive(); }
    // Every RenderScene call that got as far as the device counts as a frame, whether it drew the whole
    // frame, only the rectangle of the mouth and pose frames that changed, or nothing because the picture on
    // screen was that frame already (kept).
    int FramesDrawn() const { return framesDrawn_; }
    int FramesDrawnWhole() const { return framesWhole_; }
    int FramesDrawnInPart() const { return framesInPart_; }
    int FramesKept() const { return framesKept_; }
    // The next frame is drawn whole: what the window shows is no longer known to be the last frame.
    void ForgetPresentedPicture() { redraw_.Forget(); }
    // How long a new mouth takes from decide_viseme until it is presented, in whole milliseconds: the
    // voice raises its events that much early. Measured on the recent mouth changes; before the first one,
    // on the frames drawn so far.
    int MouthDrawCostMilliseconds() const;
    // Called after every drawn frame (benchmarks and the lip-sync measurements watch frames with it).
    void SetFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }

signals:
    void framePresented();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ViewResized();
    void EnableOnlyCurrentMouth();
    void DragRotate(int x, int y);
    void CameraStep(float& coordinate, float step);

    DeviceWindow* view_ = nullptr; // owned by its container widget
    QWidget* container_ = nullptr;

    std::shared_ptr<CD3DFrame> SceneRoot;
    std::shared_ptr<CD3DFrame> AvatarRoot;
    std::shared_ptr<CD3DFrame> HeadFrame;
    std::shared_ptr<CD3DFrame> BackdropFrame;
    std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount> MouthFrames;
    std::string MediaFolder;
    bool RigLoading = false;
    bool SceneReady = false;
    std::uint32_t ClearColour = ViewClearColour;

    // A 5 or 12 changed the mouth without becoming LastViseme.
    bool mouthAheadOfLastViseme_ = false;
    QTimer Timer1;
    std::mt19937 random_;
    int lastMovementDraw_ = 0;
    bool Dragging = false;
    std::int16_t LastDragX = 0;
    std::int16_t LastDragY = 0;
    int framesDrawn_ = 0;
    int framesWhole_ = 0;
    int framesInPart_ = 0;
    int framesKept_ = 0;
    RedrawPlanner redraw_;
    std::uint64_t rigGeneration_ = 0; // one more with every rig put in place
    std::function<void()> frameObserver_;

    // Times one decide_viseme call; only a call that drew the new mouth and then presented it counts.
    class MouthChangeTimer {
    public:
        explicit MouthChangeTimer(frmspeech& view);
        ~MouthChangeTimer();
        MouthChangeTimer(const MouthChangeTimer&) = delete;
        MouthChangeTimer& operator=(const MouthChangeTimer&) = delete;

    private:
        frmspeech& view_;
        int framesBefore_;
        std::chrono::steady_clock::time_point started_;
    };
    DrawCostEstimate mouthCost_;
    DrawCostEstimate frameCost_; // before the first mouth change
};

} // namespace morvane
