#pragma once
// The default scene (projection, camera, world, two directional lights, material, render states), the
// camera setter, the clear and present steps of a frame and the switch of the second light. The default
// scene is applied after creation and after every reset, so it is what a freshly reset device shows.

#include "device/D3DMath.h"
#include "device/D3DTypes.h"

#include <QRect>

#include <cstdint>

namespace morvane {

class DeviceWindow;

inline constexpr float DefaultFieldOfView = 0.785375f; // a quarter of 3.1415
inline constexpr float DefaultNearPlane = 1.0f;
inline constexpr float DefaultFarPlane = 3000.0f;
inline constexpr Vector3 DefaultEye{0, 0, -20};
inline constexpr std::uint32_t DefaultAmbientState = 269488144; // 0x10101010: each byte 16, a dark grey
inline constexpr std::uint32_t KeyLightIndex = 0;
inline constexpr std::uint32_t FillLightIndex = 1;

inline float FieldOfView = DefaultFieldOfView;
inline float AspectRatio = 1.0f;
inline float NearPlane = DefaultNearPlane;
inline float FarPlane = DefaultFarPlane;
inline Matrix4 IdentityMatrix = MatrixIdentity();
inline Matrix4 ViewMatrix = MatrixIdentity();
inline Matrix4 ProjectionMatrix = MatrixIdentity();
inline Light8 KeyLight;
inline Light8 FillLight;
inline bool FillLightOn = false;

// The records the default scene fills.
Light8 MakeKeyLight();
Light8 MakeFillLight();
Material8 DefaultMaterial();

void SetupDefaultScene();
// Aspect and projection from the current ClientWidth and ClientHeight (the first steps of the default
// scene); the view calls it when its size changes so that the picture is never stretched.
void UpdateProjection();
void SetView(Vector3 eye, Vector3 at, Vector3 up);
void ClearScene(std::uint32_t argbColor);
// changed, when given, is the only part of the back buffer (pixels, top row 0) drawn since the last present.
void PresentScene(DeviceWindow* window, const QRect& changed = QRect());
void ToggleFillLight();

// Back to the start values (between tests).
void ResetUtilGlobals();

} // namespace morvane
