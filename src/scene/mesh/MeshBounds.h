#pragma once

#include "device/D3DMath.h"
#include "scene/mesh/MeshError.h"

#include <span>

namespace morvane::mesh {

struct BoundingSphere {
    Vector3 center;
    float radius = 0;
};

struct BoundingBox {
    Vector3 minimum;
    Vector3 maximum;
};

// Centre at the mean of the positions (as the platform computes it, not the smallest sphere), radius to
// the farthest one. Every vertex counts, used by a face or not. Fails for no positions.
MeshResult<BoundingSphere> ComputeBoundingSphere(std::span<const Vector3> positions);
// Axis-aligned. Fails for no positions.
MeshResult<BoundingBox> ComputeBoundingBox(std::span<const Vector3> positions);

} // namespace morvane::mesh
