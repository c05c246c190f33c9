#pragma once
// The mesh's vertices in the platform's interleaved vertex layout (see VertexFormat.h), and copies of a
// mesh in another vertex format.

#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <span>
#include <vector>

namespace morvane::mesh {

// VertexCount() x VertexSize(format) bytes, little-endian, vertex by vertex.
MeshResult<std::vector<std::uint8_t>> ReadVertexBytes(const MeshData& mesh);
// The inverse of ReadVertexBytes; the byte count must be exactly the one it gives.
MeshStatus WriteVertexBytes(MeshData& mesh, std::span<const std::uint8_t> bytes);

// The same mesh in another format: streams both formats hold are copied, new ones get the defaults of
// ResizeStreamsToFormat, others are dropped. Faces, attributes, subsets, adjacency and materials are kept.
MeshResult<MeshData> CloneToVertexFormat(const MeshData& mesh, VertexFormat format);

} // namespace morvane::mesh
