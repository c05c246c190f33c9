// The camera and the mouse rotation of the avatar.
#include "avatar_view/AvatarState.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "scene/CD3DFrame.h"

#include <cmath>

namespace morvane {

namespace {
constexpr double DragRadiusPixels = 50.0; // a drag of this many pixels turns by about 0.79 radian
} // namespace

// Reads the client size again and restores the ambient state. It then aims the camera from
// CameraX/Y/Z at the origin with +Y up. It does not draw; CameraStep draws afterwards.
void frmspeech::zoom_in() {
    const QSize client = view_->ClientSize();
    ClientWidth = client.width();
    ClientHeight = client.height();
    if (Device3D)
        Device3D->SetRenderState(d3d::D3DRS_AMBIENT, RigAmbientState);
    SetView({CameraX, CameraY, CameraZ}, {0, 0, 0}, {0, 1, 0});
}

// Without a rig, only the draw is attempted, and RenderScene returns at once when there is no
// scene root.
void frmspeech::frnt_view() {
    if (AvatarRoot)
        AvatarRoot->AddTranslation(CombineReplace, AvatarRootX, AvatarRootY, AvatarRootZ);
    RenderScene();
}

// The coordinate is a reference to CameraX, CameraY or CameraZ, so the step is in place before
// zoom_in builds the view from it.
void frmspeech::CameraStep(float& coordinate, float step) {
    coordinate += step;
    zoom_in();
    RenderScene();
}

void frmspeech::ZoomIn() {
    CameraStep(CameraZ, CameraStepSize);
}
void frmspeech::ZoomOut() {
    CameraStep(CameraZ, -CameraStepSize);
}
void frmspeech::MoveUp() {
    CameraStep(CameraY, CameraStepSize);
}
void frmspeech::MoveDown() {
    CameraStep(CameraY, -CameraStepSize);
}
void frmspeech::MoveLeft() {
    CameraStep(CameraX, -CameraStepSize);
}
void frmspeech::MoveRight() {
    CameraStep(CameraX, CameraStepSize);
}

void frmspeech::ViewMouseDown(double x, double y) {
    if (!RotateMode)
        return;
    Dragging = true;
    // Positions are rounded to whole pixels and kept as 16-bit values.
    LastDragX = static_cast<std::int16_t>(std::lround(x));
    LastDragY = static_cast<std::int16_t>(std::lround(y));
}

void frmspeech::ViewMouseMove(double x, double y, Qt::MouseButtons buttons) {
    // The test needs the left button alone: a drag with another button also held does not rotate.
    if (RotateMode && Dragging && buttons == Qt::LeftButton) {
        DragRotate(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        RenderScene();
    }
}

void frmspeech::ViewMouseUp() {
    if (RotateMode)
        Dragging = false;
}

void frmspeech::DragRotate(int x, int y) {
    // The last point is updated before the early return, so a drag that starts with no rig still
    // measures later moves from the right place.
    const double dx = x - LastDragX, dy = y - LastDragY;
    LastDragX = static_cast<std::int16_t>(x);
    LastDragY = static_cast<std::int16_t>(y);
    const double r = std::sqrt(dx * dx + dy * dy);
    const double s = std::sqrt(DragRadiusPixels * DragRadiusPixels + r * r);
    if (r == 0 || !AvatarRoot || !SceneRoot || !Device3D)
        return;
    // The angle grows with the drag length but stays below 1 radian. For a 10-pixel drag, s =
    // sqrt(2500 + 100) ≈ 50.99 and the angle ≈ 0.196.
    const auto angle = static_cast<float>(r / s);
    // This is a unit axis at right angles to the drag on screen. A purely horizontal drag (dy = 0)
    // gives the axis (0, -1, 0) when moving right.
    const Vector3 axis{static_cast<float>(-dy / r), static_cast<float>(-dx / r), 0};
    Matrix4 view;
    Device3D->GetTransform(d3d::D3DTS_VIEW, view);
    // Brings the frame matrices up to date before AvatarRoot's inverse transform uses them.
    SceneRoot->UpdateFrames();
    const Vector3 p1 = AvatarRoot->InverseTransformCoord(Vec3TransformCoord(axis, view));
    const Vector3 p0 = AvatarRoot->InverseTransformCoord(Vec3TransformCoord({0, 0, 0}, view));
    // Both points go through the view matrix and then into the avatar root's space. Their
    // difference cancels the translation and leaves only the axis direction.
    const Vector3 local = Vec3Subtract(p1, p0);
    AvatarRoot->AddRotation(CombineBefore, local.x, local.y, local.z, angle);
}

} // namespace morvane
