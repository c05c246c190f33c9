/*
 * Draws video frames of the avatar scene without a window. Create makes a reference-type device
 * with a back buffer of the scene's size, optionally on an adopted surfaceless context, then sets
 * up the camera, lights and material and loads the rig's frames. Draw shows the mouth frame
 * matching a code, renders the scene and reads the image back. Scene code reaches the device
 * through the program-wide Device3D slot, so every step that touches it runs inside a StandIn. The
 * StandIn puts this renderer's device in the slot and restores the previous one when its scope
 * ends.
 */
#include "export/OffscreenRenderer.h"

#include "avatar_view/RigBuild.h"
#include "avatar_view/RigTable.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "export/internal/SurfacelessContext.h"
#include "scene/CD3DFrame.h"

#include <QOpenGLContext>

#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace morvane {

using namespace d3d;

namespace {

// Puts a device in the program's device slot for a scope, and the one that was there back after it.
class StandIn {
public:
    explicit StandIn(std::unique_ptr<Direct3DDevice>& device) : device_(device) {
        std::swap(Device3D, device_);
    }
    ~StandIn() { std::swap(Device3D, device_); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    std::unique_ptr<Direct3DDevice>& device_;
};

} // namespace

class OffscreenRenderer::Impl {
public:
    ~Impl() {
        // The frames' meshes free their GL names on the device they were made with.
        StandIn standIn(device);
        sceneRoot.reset();
        mouths = {};
        device.reset();
    }

    void setUpScene(const RenderedScene& scene);
    void loadRig(const RenderedScene& scene);

    // Declared first so that it goes last: the device's Qt context adopts it.
    std::unique_ptr<detail::SurfacelessContext> surfaceless;
    std::unique_ptr<Direct3DDevice> device;
    std::shared_ptr<CD3DFrame> sceneRoot;
    std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount> mouths;
    QString warnings;
};

OffscreenRenderer::OffscreenRenderer() : impl_(std::make_unique<Impl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

const QString& OffscreenRenderer::loadWarnings() const {
    return impl_->warnings;
}

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::Create(const RenderedScene& scene, QString& error) {
    std::unique_ptr<OffscreenRenderer> renderer(new OffscreenRenderer);
    Impl& d = *renderer->impl_;
    Direct3DDevice::Creation creation;
    creation.deviceType = D3DDEVTYPE_REF;
    creation.presentParams.BackBufferWidth = scene.size.width();
    creation.presentParams.BackBufferHeight = scene.size.height();
    // The depth buffer is needed because setUpScene turns depth testing on.
    creation.presentParams.EnableAutoDepthStencil = true;
    if (detail::NeedsSurfacelessContext()) {
        d.surfaceless = detail::SurfacelessContext::Create(error);
        if (!d.surfaceless)
            return nullptr;
        // The device calls this to get its context. The raw pointer stays valid because the Impl
        // owns the surfaceless context for the renderer's whole life.
        creation.makeContext = [context = d.surfaceless.get()] { return context->Adopt(); };
    }
    d.device = Direct3DDevice::Create(creation);
    if (!d.device) {
        // Returning null destroys the partly built renderer; its Impl destructor then runs on
        // empty scene members.
        error = QStringLiteral("No OpenGL 3.3 device can be made to draw the video's pictures.");
        return nullptr;
    }
    {
        // Scene setup and rig loading both go through Device3D, so they run with this device in
        // the slot.
        StandIn standIn(d.device);
        d.setUpScene(scene);
        d.loadRig(scene);
    }
    return renderer;
}

void OffscreenRenderer::Impl::setUpScene(const RenderedScene& scene) {
    // The view's default scene, camera and rig light, with the projection of the video's proportions.
    const float aspect = static_cast<float>(scene.size.height()) / static_cast<float>(scene.size.width());
    Device3D->SetTransform(D3DTS_PROJECTION, MatrixPerspectiveFovLH(DefaultFieldOfView, aspect,
                                                                    DefaultNearPlane, DefaultFarPlane));
    Device3D->SetTransform(D3DTS_VIEW, MatrixLookAtLH(MakeVector(scene.cameraX, scene.cameraY, scene.cameraZ),
                                                      MakeVector(0, 0, 0), MakeVector(0, 1, 0)));
    Device3D->SetTransform(D3DTS_WORLD, MatrixIdentity());
    Device3D->SetLight(KeyLightIndex, MakeKeyLight());
    Device3D->LightEnable(KeyLightIndex, true);
    // The fill light is optional; the key light is always enabled.
    if (scene.fillLight) {
        Device3D->SetLight(FillLightIndex, MakeFillLight());
        Device3D->LightEnable(FillLightIndex, true);
    }
    Device3D->SetMaterial(DefaultMaterial());
    Device3D->SetRenderState(D3DRS_CLIPPING, 1);
    Device3D->SetRenderState(D3DRS_LIGHTING, 1);
    Device3D->SetRenderState(D3DRS_ZENABLE, 1);
    Device3D->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Device3D->SetRenderState(D3DRS_AMBIENT, RigAmbientState);
}

void OffscreenRenderer::Impl::loadRig(const RenderedScene& scene) {
    RigFrames rig = BuildRigFrames(Device3D.get(), scene.mediaFolder, scene.backdropFile,
                                   [this](const std::string& problem) {
                                       QString line = QString::fromStdString(problem);
                                       if (!line.isEmpty())
                                           line[0] = line[0].toUpper();
                                       warnings += line + QLatin1Char('\n');
                                   });
    // An optional pose replaces the avatar root's matrix before the frames are kept.
    if (scene.avatarPose)
        rig.avatarRoot->SetMatrix(*scene.avatarPose);
    sceneRoot = std::move(rig.sceneRoot);
    mouths = std::move(rig.mouths);
}

QImage OffscreenRenderer::Draw(const std::string& mouth) {
    Impl& d = *impl_;
    StandIn standIn(d.device);
    for (int i = 0; i < MouthFrameCount; ++i)
        d.mouths[i]->Enabled = MouthFrameTable[i].code == mouth;
    // A device that does not report D3D_OK yields a null QImage.
    if (Device3D->TestCooperativeLevel() != D3D_OK)
        return {};
    // Colour and depth are both cleared, depth to 1.0, so each frame is drawn from scratch
    // whichever mouth came before.
    Device3D->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ViewClearColour, 1.0f, 0);
    Device3D->BeginScene();
    d.sceneRoot->Render(Device3D.get());
    Device3D->EndScene();
    return Device3D->ReadBackBuffer();
}

} // namespace morvane
