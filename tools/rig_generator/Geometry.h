#pragma once
// Small geometry kit of the rig generator: vector arithmetic, mesh parts with their materials, grid
// surfaces with averaged normals, and a zipper that joins two loops of different lengths without
// T-junctions (so a patch can replace a hole of the head exactly, with no cracks).
//
// Winding: a triangle (a, b, c) faces the side that cross(b - a, c - a) points to. In this left-handed
// system that is the side from which the corners appear clockwise, which is what the renderer keeps.

#include "device/D3DMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvane::rig {

inline Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator-(Vector3 a) {
    return {-a.x, -a.y, -a.z};
}
inline Vector3 operator*(Vector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vector3 operator*(float s, Vector3 a) {
    return a * s;
}
inline Vector3& operator+=(Vector3& a, Vector3 b) {
    return a = a + b;
}
inline Vector3& operator-=(Vector3& a, Vector3 b) {
    return a = a - b;
}
inline float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 Cross(Vector3 a, Vector3 b) {
    return Vec3Cross(a, b);
}
inline float Length(Vector3 a) {
    return std::sqrt(Dot(a, a));
}
inline Vector3 Normalize(Vector3 a) {
    return Vec3Normalize(a);
}
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}
inline Vector3 Mul(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

inline float Clamp01(float x) {
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}
inline float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float Smoothstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float Smootherstep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * t * (t * (t * 6 - 15) + 10);
}
inline constexpr float Pi = 3.14159265358979f;

// Rotations about an axis through a point, for parts that turn (jaw, eyes, lids).
Vector3 RotateAbout(Vector3 p, Vector3 pivot, Vector3 axis, float angle);

struct RgbColor {
    float r = 0, g = 0, b = 0;
};

struct Material {
    std::string name;
    RgbColor diffuse;
    float power = 0;
    RgbColor specular;
    RgbColor emissive;
};

using Face = std::array<std::uint32_t, 3>;

// One Mesh object of a file: one normal per vertex, faces with a material index each.
struct MeshPart {
    std::string name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<RgbColor> colors; // empty, or one per vertex
    std::vector<Face> faces;
    std::vector<std::uint32_t> faceMaterials;
    std::vector<Material> materials;

    std::uint32_t AddVertex(Vector3 position, Vector3 normal = {});
    std::uint32_t AddMaterial(const Material& material); // reuses an entry of the same name
    void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t material);
    // Corners in order around the quad; split along the shorter diagonal.
    void AddQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t material);
    // Appends another part's geometry, merging materials by name.
    void Append(const MeshPart& other);
    // Area-weighted face normals averaged per vertex, for the vertices in [first, end).
    void ComputeNormals(std::uint32_t first = 0, std::uint32_t end = UINT32_MAX);
    void Translate(Vector3 offset);
    // Drops the faces whose three corners all satisfy the test (surfaces no camera can see), then the
    // vertices no face uses any more. Vertex indices held outside the part are invalid afterwards.
    void RemoveFacesWithCornersWhere(const std::function<bool(Vector3)>& hidden);
    void RemoveUnusedVertices();
    // Puts the faces of each material together, keeping their order within it: every material is then
    // drawn with one call. The renderer draws a part material by material anyway, so the picture is the
    // same.
    void GroupFacesByMaterial();
    std::size_t TriangleCount() const { return faces.size(); }
};

// A rows x columns lattice of vertex indices into a part.
struct Lattice {
    int rows = 0, columns = 0;
    bool wrapColumns = false;
    std::vector<std::uint32_t> index;
    std::uint32_t at(int row, int column) const {
        if (wrapColumns)
            column = ((column % columns) + columns) % columns;
        return index[static_cast<std::size_t>(row) * columns + column];
    }
};

// Adds the vertices of a lattice; positions come from the callback.
Lattice AddLatticeVertices(MeshPart& part, int rows, int columns, bool wrapColumns,
                           const std::function<Vector3(int row, int column)>& position);

// Faces the cells of a lattice. Cell (row, column) spans rows row..row+1 and columns column..column+1;
// the material callback returns -1 to leave a cell open. With flip false a cell faces the side from
// which rows go up and columns go right.
void AddLatticeFaces(MeshPart& part, const Lattice& lattice, bool flip,
                     const std::function<int(int row, int column)>& material);

// Joins two polylines of vertex indices with a strip of triangles, advancing along whichever has the
// smaller next parameter (each runs 0..1). The strip faces the side from which `upper` is seen above
// `lower` with both running left to right. Closed loops repeat their first vertex at parameter 1.
void Zip(MeshPart& part, const std::vector<std::uint32_t>& upper, const std::vector<float>& upperParameter,
         const std::vector<std::uint32_t>& lower, const std::vector<float>& lowerParameter, bool closed,
         std::uint32_t material);

// Samples of a parameter range whose spacing is inversely proportional to a density.
std::vector<float> WarpedSamples(int count, float from, float to, bool includeEnd,
                                 const std::function<float(float)>& density);

} // namespace morvane::rig
