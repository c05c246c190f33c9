#pragma once

#include "scene/mesh/MeshData.h"

namespace morvane::mesh {

// Smooth vertex normals: each triangle adds its face normal weighted by its area to every point it
// touches, and all vertices of one point (see MeshData::pointReps) get that point's normalised sum.
// A point no triangle touches gets (0, 0, 0). Fails when the vertex format holds no normals.
MeshStatus ComputeNormals(MeshData& mesh);

} // namespace morvane::mesh
