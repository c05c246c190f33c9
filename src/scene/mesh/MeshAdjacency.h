#pragma once

#include "scene/mesh/MeshData.h"

namespace morvane::mesh {

// Fills mesh.adjacency: two triangles are neighbours across an edge when their edges join the same two
// points (by point representative, so a seam of normals or texture coordinates does not separate them).
// An edge shared by more than two triangles pairs the first two in face order; the rest have none.
MeshStatus GenerateAdjacency(MeshData& mesh);

} // namespace morvane::mesh
