#pragma once
// The head: its shape as a signed distance field, the ray cast that turns directions from a centre into
// skin points, the skin lattice with the holes that the mouth and eye patches fill, and the other parts
// (eyeballs, brows, hair, ears, neck and shoulders).
//
// Every pose and mouth is drawn over the head, never instead of it, so what changes is built either
// as a patch that meets the head's hole vertex for vertex (mouths) or as a layer just above the head's
// own surface with the same normals and materials (closed lids, brow covers, turned eyeballs).
//
// Coordinates here are centred on the view: x right, y up, z away from the viewer, the face looking
// toward -z. The files place everything at +(2, 8, 0), which the avatar root takes back off.

#include "Geometry.h"

#include <vector>

namespace morvane::rig {

inline constexpr Vector3 ViewOffset{2.0f, 8.0f, 0.0f};

// Landmarks shared by the head, the mouths and the poses.
struct Landmarks {
    static constexpr Vector3 CastCentre{0.0f, 0.55f, 0.35f};
    static constexpr float EyeRadius = 0.46f;
    static constexpr Vector3 EyeViewerRight{0.85f, 0.72f, -1.62f}; // the character's left eye
    static constexpr Vector3 EyeViewerLeft{-0.85f, 0.72f, -1.62f}; // the character's right eye
    static constexpr float LidRadius = 0.505f;
    static constexpr Vector3 MouthCentre{0.0f, -0.79f, -2.09f};
    static constexpr Vector3 JawPivot{0.0f, 0.25f, 0.55f};
};

float SkinDistance(Vector3 p);
Vector3 SkinGradient(Vector3 p);
// Height of a point above the hairline (negative below it).
float AboveHairline(Vector3 p);
// Skin point seen from the cast centre in the direction of a point of the face (any depth).
Vector3 SkinToward(Vector3 target);
// True where a point lies deeper than a margin inside the neck (above the neckline).
bool InsideNeck(Vector3 p, float margin);
// Flips the faces of a part that face its centre (for closed convex pieces built without care for order).
void FaceAwayFrom(MeshPart& part, Vector3 centre);

// Direction from the cast centre for a longitude (0 = toward the viewer, positive toward +x) and a
// latitude (positive up).
Vector3 CastDirection(float longitude, float latitude);
// First point where the ray from the cast centre leaves the solid a field describes (negative inside).
Vector3 CastField(float longitude, float latitude, float (*field)(Vector3));
// First point where the ray from the cast centre leaves the skin.
Vector3 CastSkin(float longitude, float latitude);
void AnglesOf(Vector3 p, float& longitude, float& latitude);

// A rectangle of the skin lattice left open for a patch (mouth, eyes), by its border's vertex rows and
// columns.
struct Hole {
    int columnFirst = 0, columnLast = 0;
    int rowFirst = 0, rowLast = 0;
    bool ContainsCell(int cellRow, int cellColumn) const {
        return cellRow >= rowFirst && cellRow < rowLast && cellColumn >= columnFirst &&
               cellColumn < columnLast;
    }
};

// The skin lattice: longitudes wrap around, latitudes run from the chin's underside to the crown.
struct SkinLattice {
    std::vector<float> longitudes, latitudes;
    std::vector<Vector3> positions, normals; // row-major: latitude row, longitude column
    Hole mouth, eyeViewerRight, eyeViewerLeft;
    int columns() const { return static_cast<int>(longitudes.size()); }
    int rows() const { return static_cast<int>(latitudes.size()); }
    Vector3 position(int row, int column) const;
    Vector3 normal(int row, int column) const;
    bool InHole(int cellRow, int cellColumn) const;
};
const SkinLattice& Skin();

// A hole's border, clockwise as seen by the viewer, starting on its right side at the row nearest a
// latitude; with each vertex's longitude and latitude.
struct HoleBorder {
    std::vector<Vector3> positions, normals;
    std::vector<float> longitudes, latitudes;
};
HoleBorder BorderOf(const Hole& hole, float startLatitude);

// Closes the band between a hole's border and a patch's outermost ring (its vertices in `ring`, with
// their longitudes and latitudes), both going round the point (centreLongitude, centreLatitude). The
// border's vertices are added to the part with the head's own normals.
void StitchToBorder(MeshPart& part, const HoleBorder& border, const std::vector<std::uint32_t>& ring,
                    const std::vector<float>& ringLongitudes, const std::vector<float>& ringLatitudes,
                    float centreLongitude, float centreLatitude, std::uint32_t material);

// Materials of the head; the poses and mouths reuse them so colours match exactly.
Material SkinMaterial();
Material LipMaterial();
Material HairMaterial();
Material BrowMaterial();
Material ScleraMaterial();
Material IrisMaterial();
Material PupilMaterial();
Material LashMaterial();
Material ClothMaterial();
Material GlintMaterial();

MeshPart BuildSkin();
MeshPart BuildHair();
MeshPart BuildEars();
MeshPart BuildBody();

// An eyeball looking along a direction (unit vector, -z is straight at the viewer), grown by `grow`
// (the glance poses draw slightly larger eyeballs over the head's own).
MeshPart BuildEyeball(Vector3 centre, Vector3 gaze, float grow, const std::string& name);
// The skin around an eye, from the opening (its edge rolled in to the eyeball) out to the eye's hole in
// the skin lattice. Opening 1 is the relaxed open eye, 0 closed. Lift raises the whole patch above the
// skin, so a pose's closed lids cover the head's open ones; a lifted patch ends on the skin instead of
// being stitched to the hole.
struct LidShape {
    float opening = 1.0f;
    float lift = 0.0f;
};
MeshPart BuildEyePatch(bool viewerRight, const LidShape& shape, const std::string& name);

// Brows: raise lifts the whole brow, innerRaise lifts the inner end over the outer one (units).
struct BrowShape {
    float raise = 0.0f;
    float innerRaise = 0.0f;
    float lift = 0.0f; // distance above the skin
};
MeshPart BuildBrows(const BrowShape& shape, const std::string& name);
// A skin-coloured layer over the brows' area of the forehead that hides the head's own brows.
MeshPart BuildBrowCover(float lift, const std::string& name);

} // namespace morvane::rig
