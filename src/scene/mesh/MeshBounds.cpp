/*
 * Computes bounds of a position list: the sphere is centred on the mean position and its radius
 * reaches the farthest position, and the box takes the per-axis minimum and maximum. Both refuse
 * an empty list with InvalidCall.
 */
#include "scene/mesh/MeshBounds.h"

#include <algorithm>
#include <cmath>

namespace morvane::mesh {

namespace {

MeshError NoPositions() {
    return {MeshErrorKind::InvalidCall, "a mesh without vertices has no bounds"};
}

} // namespace

MeshResult<BoundingSphere> ComputeBoundingSphere(std::span<const Vector3> positions) {
    if (positions.empty())
        return NoPositions();
    // Doubles keep the mean of many large coordinates from drifting.
    double x = 0, y = 0, z = 0;
    for (const Vector3& p : positions) {
        x += p.x;
        y += p.y;
        z += p.z;
    }
    const double count = static_cast<double>(positions.size());
    const double cx = x / count, cy = y / count, cz = z / count;
    double farthest = 0;
    for (const Vector3& p : positions) {
        const double dx = p.x - cx, dy = p.y - cy, dz = p.z - cz;
        // Squared distances are compared and a single square root is taken at the end. For points
        // (0,0,0) and (2,0,0) the mean is (1,0,0) and the radius is 1.
        farthest = std::max(farthest, dx * dx + dy * dy + dz * dz);
    }
    return BoundingSphere{{static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)},
                          static_cast<float>(std::sqrt(farthest))};
}

MeshResult<BoundingBox> ComputeBoundingBox(std::span<const Vector3> positions) {
    if (positions.empty())
        return NoPositions();
    BoundingBox box{positions.front(), positions.front()};
    for (const Vector3& p : positions) {
        box.minimum = {std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y),
                       std::min(box.minimum.z, p.z)};
        box.maximum = {std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y),
                       std::max(box.maximum.z, p.z)};
    }
    return box;
}

} // namespace morvane::mesh
