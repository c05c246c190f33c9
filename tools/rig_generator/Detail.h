#pragma once
// How finely each part of the rig is divided, all in one place.
//
// The view shows the head about 280 pixels wide at 800 x 600 and about 500 at 1920 x 1080. A software
// rasteriser pays for every triangle it sets up and for every small block of pixels a triangle's edges
// cross, whatever the triangle's size, so a part is divided only as finely as its outline and its
// material borders need at the largest of those sizes; the smoothness of its shading comes from its
// normals (exact ones where the shape is a field), not from more triangles. Surfaces that no camera
// position can see (inside the head, inside the neck, under the hair, inside a closed mouth) are left
// out altogether.

namespace morvane::rig::detail {

// The skin lattice, denser toward the face (the warp's peak) and toward the mouth's latitudes.
inline constexpr int SkinLongitudes = 60;
inline constexpr int SkinLatitudes = 50;
// Skin further above the hairline than this is under the hair everywhere.
inline constexpr float SkinUnderHair = 0.04f;
// Skin or other parts deeper than this inside another solid (the head, the neck) cannot be seen.
inline constexpr float HiddenDepth = 0.02f;

inline constexpr int HairColumns = 72;
inline constexpr int HairRows = 15;
// Ridges of the locks around the crown; a few columns must fall within each one.
inline constexpr int HairLocks = 18;

inline constexpr int BodyColumns = 36;
inline constexpr int BodyRowsPerSection = 2;
inline constexpr int CollarSegments = 6;

inline constexpr int EarColumns = 16;

inline constexpr int EyeballColumns = 16;
inline constexpr int GlintSides = 6;
inline constexpr int LidColumns = 28;
inline constexpr int BrowColumns = 12;
inline constexpr int BrowRows = 4;

inline constexpr int MouthColumns = 40;
inline constexpr int TongueColumns = 14;
inline constexpr int TongueRows = 10;

// Backdrop walls: their grid lines are placed where the vertex colours need them to stay within this
// much of the colour field (in vertex-colour units; the wall's lighting scales it by about 0.58, so
// this is about two steps of an 8-bit channel), no further apart than the largest step.
inline constexpr float BackdropColourTolerance = 0.02f;
inline constexpr float BackdropLargestStep = 12.0f;
inline constexpr float BackdropSmallestStep = 0.25f;

} // namespace morvane::rig::detail
