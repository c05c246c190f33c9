/*
 * Tests a ray against every triangle of a validated mesh and returns all hits, nearest first.
 * Small double-precision vector helpers feed the per-face Moeller-Trumbore test in Intersect. Its
 * hits are appended in face order and sorted by distance, and the first is copied to nearest.
 */
#include "scene/mesh/MeshIntersect.h"

#include <algorithm>

namespace morvane::mesh {

namespace {

// Double-precision copy of a Vector3; every intermediate of the test is kept in this form.
struct Vec3d {
    double x, y, z;
};

Vec3d ToDouble(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vec3d Sub(Vec3d a, Vec3d b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3d Cross(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec3d a, Vec3d b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

MeshResult<RayIntersection> Intersect(const MeshData& mesh, Vector3 rayPosition, Vector3 rayDirection) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    RayIntersection result;
    const Vec3d origin = ToDouble(rayPosition);
    const Vec3d direction = ToDouble(rayDirection);
    const std::uint32_t faceCount = mesh.FaceCount();
    // Moeller-Trumbore in doubles, so that a ray through a shared edge is not lost between two
    // triangles to rounding.
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        const std::uint32_t* corner = &mesh.indices[std::size_t{face} * 3];
        const Vec3d p0 = ToDouble(mesh.positions[corner[0]]);
        const Vec3d edge1 = Sub(ToDouble(mesh.positions[corner[1]]), p0);
        const Vec3d edge2 = Sub(ToDouble(mesh.positions[corner[2]]), p0);
        const Vec3d p = Cross(direction, edge2);
        const double determinant = Dot(edge1, p);
        if (determinant == 0)
            continue; // parallel to the triangle's plane, or a degenerate triangle
        const double inverse = 1.0 / determinant;
        const Vec3d toOrigin = Sub(origin, p0);
        // u weighs corner 1 and v corner 2; a ray through corner 1 itself gives u = 1, v = 0,
        // which the inclusive bounds keep.
        const double u = Dot(toOrigin, p) * inverse;
        if (u < 0 || u > 1)
            continue;
        const Vec3d q = Cross(toOrigin, edge1);
        const double v = Dot(direction, q) * inverse;
        if (v < 0 || u + v > 1)
            continue;
        // Distance is in multiples of the direction as given; 0 means the hit lies at the ray
        // origin and is kept.
        const double distance = Dot(edge2, q) * inverse;
        if (distance < 0)
            continue;
        result.allHits.push_back(
            {face, static_cast<float>(u), static_cast<float>(v), static_cast<float>(distance)});
    }
    // Hits were appended in ascending face order, so the stable sort leaves equal distances
    // ordered by face index.
    std::stable_sort(result.allHits.begin(), result.allHits.end(),
                     [](const RayHit& a, const RayHit& b) { return a.distance < b.distance; });
    if (!result.allHits.empty()) {
        result.hit = true;
        result.nearest = result.allHits.front();
    }
    return result;
}

} // namespace morvane::mesh
