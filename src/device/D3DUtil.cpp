/*
 * Builds the default scene records (two directional lights, a material, the projection and the
 * camera) in the globals of D3DUtil.h, and sends them to Device3D when one exists. Without a
 * device every setter only updates the globals. UpdateProjection reads ClientWidth and
 * ClientHeight from D3DInit, so the client size must be set before it runs. FillLightOn is the
 * state that SetupDefaultScene and ToggleFillLight share, and ResetUtilGlobals returns every
 * global here to its start value without touching the device.
 */
#include "device/D3DUtil.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"

namespace morvane {

using namespace d3d;

namespace {

// Both lights share this range.
constexpr float LightRange = 10000.0f;

} // namespace

// The key light is white with a dim ambient of 0.1; the direction (1,1,1) normalises to about
// (0.577, 0.577, 0.577). The first MakeColorValue argument is alpha.
Light8 MakeKeyLight() {
    Light8 light;
    light.Ambient = MakeColorValue(1, 0.1f, 0.1f, 0.1f);
    light.Diffuse = MakeColorValue(1, 1, 1, 1);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Range = LightRange;
    light.Direction = Vec3Normalize(MakeVector(1, 1, 1));
    return light;
}

// The fill light is mostly ambient (0.3) with a faint 0.1 diffuse, pointing along (1,-1,-1).
Light8 MakeFillLight() {
    Light8 light;
    light.Ambient = MakeColorValue(1, 0.3f, 0.3f, 0.3f);
    light.Diffuse = MakeColorValue(1, 0.1f, 0.1f, 0.1f);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Range = LightRange;
    light.Direction = Vec3Normalize(MakeVector(1, -1, -1));
    return light;
}

// Specular and Emissive stay at their zero defaults.
Material8 DefaultMaterial() {
    Material8 material;
    material.Diffuse = MakeColorValue(1, 0.5f, 0.5f, 0.5f);
    material.Ambient = MakeColorValue(1, 0.2f, 0.2f, 0.2f);
    material.Power = 5.0f;
    return material;
}

// The start values are restored on every call, so changes made elsewhere to FieldOfView or the
// planes do not survive it. The aspect is height over width: 800 wide and 600 high gives 0.75. If
// either side is 0 the aspect stays 1.
void UpdateProjection() {
    FieldOfView = DefaultFieldOfView;
    AspectRatio = 1;
    NearPlane = DefaultNearPlane;
    FarPlane = DefaultFarPlane;
    if (ClientHeight != 0 && ClientWidth != 0)
        AspectRatio = static_cast<float>(ClientHeight) / static_cast<float>(ClientWidth);
    ProjectionMatrix = MatrixPerspectiveFovLH(FieldOfView, AspectRatio, NearPlane, FarPlane);
    if (Device3D)
        Device3D->SetTransform(D3DTS_PROJECTION, ProjectionMatrix);
}

void SetupDefaultScene() {
    // The globals are the scene's record even without a device: frames, picking and the view read them.
    IdentityMatrix = MatrixIdentity();
    UpdateProjection();
    ViewMatrix = MatrixLookAtLH(DefaultEye, MakeVector(0, 0, 0), MakeVector(0, 1, 0));
    KeyLight = MakeKeyLight();
    FillLight = MakeFillLight();
    if (!Device3D)
        return;
    Device3D->SetTransform(D3DTS_VIEW, ViewMatrix);
    Device3D->SetTransform(D3DTS_WORLD, IdentityMatrix);
    Device3D->SetLight(KeyLightIndex, KeyLight);
    Device3D->LightEnable(KeyLightIndex, true);
    // The fill light is only sent when it is already on, so a re-run of the default scene keeps
    // the toggle's state.
    if (FillLightOn) {
        Device3D->SetLight(FillLightIndex, FillLight);
        Device3D->LightEnable(FillLightIndex, true);
    }

    Device3D->SetMaterial(DefaultMaterial());
    Device3D->SetRenderState(D3DRS_AMBIENT, DefaultAmbientState);
    Device3D->SetRenderState(D3DRS_CLIPPING, 1);
    Device3D->SetRenderState(D3DRS_LIGHTING, 1);
    Device3D->SetRenderState(D3DRS_ZENABLE, 1);
    Device3D->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

void SetView(Vector3 eye, Vector3 at, Vector3 up) {
    ViewMatrix = MatrixLookAtLH(eye, at, up);
    if (Device3D)
        Device3D->SetTransform(D3DTS_VIEW, ViewMatrix);
}

// Depth clears to 1.0, the far end of the 0..1 range the projection produces, and stencil clears
// to 0.
void ClearScene(std::uint32_t argbColor) {
    if (Device3D)
        Device3D->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, argbColor, 1.0f, 0);
}

void PresentScene(DeviceWindow* window, const QRect& changed) {
    // A failed present only loses this frame; the next draw presents again.
    if (Device3D)
        (void)Device3D->Present(window, changed);
}

// The FillLight record is sent again on each switch-on, since SetupDefaultScene skips it while the
// light is off.
void ToggleFillLight() {
    if (!FillLightOn) {
        if (Device3D) {
            Device3D->SetLight(FillLightIndex, FillLight);
            Device3D->LightEnable(FillLightIndex, true);
        }
        FillLightOn = true;
    } else {
        if (Device3D)
            Device3D->LightEnable(FillLightIndex, false);
        FillLightOn = false;
    }
}

void ResetUtilGlobals() {
    FieldOfView = DefaultFieldOfView;
    AspectRatio = 1;
    NearPlane = DefaultNearPlane;
    FarPlane = DefaultFarPlane;
    IdentityMatrix = ViewMatrix = ProjectionMatrix = MatrixIdentity();
    KeyLight = FillLight = Light8{};
    FillLightOn = false;
}

} // namespace morvane
