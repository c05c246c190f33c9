#pragma once

#include "device/D3DMath.h"
#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <vector>

namespace morvane::mesh {

// Hit point = v0 + u (v1 - v0) + v (v2 - v0) of triangle faceIndex, and rayPosition + distance x
// rayDirection: the distance is in lengths of the direction as given, not normalised.
struct RayHit {
    std::uint32_t faceIndex = 0;
    float u = 0;
    float v = 0;
    float distance = 0;
    friend bool operator==(const RayHit&, const RayHit&) = default;
};

struct RayIntersection {
    bool hit = false;
    RayHit nearest;              // meaningful when hit
    std::vector<RayHit> allHits; // nearest first; equal distances by face index
};

// Both sides of every triangle count; only hits at distance 0 or more (in front of the ray's origin).
// A ray through an edge or corner shared by several triangles hits each of them.
MeshResult<RayIntersection> Intersect(const MeshData& mesh, Vector3 rayPosition, Vector3 rayDirection);

} // namespace morvane::mesh
