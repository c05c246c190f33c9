#pragma once

#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <vector>

namespace morvane::mesh {

enum class OptimizeLevel {
    // Faces sorted by attribute (stable) and the attribute table filled; vertices untouched.
    AttributeSort,
    // Also, within each subset, triangles reordered for the GPU's vertex cache, then vertices renumbered
    // in first-use order (vertices no face uses keep their order after all others; none is dropped).
    VertexCache,
};

struct OptimizeRemap {
    std::vector<std::uint32_t> faceRemap;   // new face -> old face
    std::vector<std::uint32_t> vertexRemap; // new vertex -> old vertex
};

// Optimises in place. The picture stays the same: every triangle keeps its corners and their winding
// (its first corner may change) and its attribute. A filled adjacency is carried over to the new face
// numbers; an empty one stays empty.
MeshResult<OptimizeRemap> Optimize(MeshData& mesh, OptimizeLevel level);

} // namespace morvane::mesh
