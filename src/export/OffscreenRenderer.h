#pragma once
// Draws the avatar offscreen at any size, as the view draws it: the same rig files, placement, lights,
// material and camera, on a device of its own. Without a window system (Qt's EGL platform) the device's
// context comes straight from EGL's surfaceless platform; otherwise it is an ordinary offscreen context.
//
// The scene's drawing code draws on the program's one device; while this renderer loads or draws, its own
// device stands in for it, and the view's device is back in place before any event can run.

#include "device/D3DMath.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace morvane {

struct RenderedScene {
    QSize size{1280, 720};
    std::string mediaFolder; // ends in "/"
    std::string backdropFile;
    float cameraX = 0, cameraY = 0, cameraZ = -14;
    bool fillLight = false;
    // The avatar's placement as the view has it after a drag rotation; the rig's fixed placement when empty.
    std::optional<Matrix4> avatarPose;
};

class OffscreenRenderer {
public:
    // Null with the reason in error when no device can be made.
    static std::unique_ptr<OffscreenRenderer> Create(const RenderedScene& scene, QString& error);
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // The picture with this mouth (or pose) code shown; null when the device failed.
    QImage Draw(const std::string& mouth);
    // Problems met while loading the rig (a missing file draws nothing of that part); empty when none.
    const QString& loadWarnings() const;

private:
    OffscreenRenderer();
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace morvane
