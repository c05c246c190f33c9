#pragma once
// The CPU copy of a platform mesh: vertex streams, triangles, per-face attributes, subsets, adjacency and
// materials. Streams are kept apart (not interleaved) so that each can be read and changed by type;
// MeshVertexBuffer.h packs them into the platform's vertex layout.

#include "device/D3DMath.h"
#include "scene/mesh/AttributeRange.h"
#include "scene/mesh/MeshError.h"
#include "scene/mesh/MeshMaterial.h"
#include "scene/mesh/VertexFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::mesh {

inline constexpr std::uint32_t NoNeighbour = 0xFFFFFFFF;

struct TexCoord {
    float u = 0, v = 0;
    friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

// The stored blend weights of one vertex; only the first BlendWeightCount(format) are used. The weight
// of the last bone of a face is implicit (1 minus the stored ones), as the platform's blending expects.
using BlendWeights = std::array<float, 3>;

struct MeshData {
    VertexFormat vertexFormat = StandardVertexFormat;

    // One entry per vertex in each stream the format holds; streams the format lacks stay empty.
    std::vector<Vector3> positions;
    std::vector<BlendWeights> blendWeights;
    std::vector<Vector3> normals;
    std::vector<std::uint32_t> colors; // ARGB
    std::vector<TexCoord> texCoords;
    // For each vertex, an id shared by all vertices that stand at one point of the surface (a file
    // position split for a second normal keeps its id), below the vertex count. Smooth normals and
    // adjacency go by it, so seams of normals do not cut the surface apart. Empty: every vertex is its
    // own point.
    std::vector<std::uint32_t> pointReps;

    // Three per triangle, front faces clockwise.
    std::vector<std::uint32_t> indices;
    // One per triangle: the material (subset) number.
    std::vector<std::uint32_t> attributes;
    // Filled once faces are sorted by attribute (the loaders and Optimize do so).
    std::vector<AttributeRange> attributeTable;
    // Three per triangle: the triangle across edge (i0,i1), (i1,i2), (i2,i0), or NoNeighbour.
    std::vector<std::uint32_t> adjacency;
    std::vector<MeshMaterial> materials;

    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(positions.size()); }
    std::uint32_t FaceCount() const { return static_cast<std::uint32_t>(indices.size() / 3); }
};

// Checks that the streams match the format and each other, every index names a vertex, and attributes,
// adjacency and the attribute table fit the faces. Every operation runs it first, so a mesh built by hand
// can never make one read out of bounds.
std::optional<MeshError> ValidateMesh(const MeshData& mesh);

// Sizes the streams for the format: streams the format lacks are dropped, new ones get zero normals,
// zero weights, texture coordinate (0, 0) and white colours (white, so that a device modulating by vertex
// colour shows the material unchanged).
void ResizeStreamsToFormat(MeshData& mesh);

} // namespace morvane::mesh
