#pragma once
// Building blocks shared by the loaders and the public operations of this library. They trust their
// input (a mesh that passed ValidateMesh, or one a loader built), so callers outside the library use the
// checked public functions instead.

#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::mesh::internal {

std::vector<std::uint32_t> BuildAdjacency(const MeshData& mesh);
void BuildSmoothNormals(MeshData& mesh);
// Faces in ascending attribute order, equal attributes in their old order: new face -> old face.
std::vector<std::uint32_t> AttributeOrder(std::span<const std::uint32_t> attributes);
// Reorders the faces (indices, attributes, adjacency) to newToOld; newIndices, when given, are the new
// index triples (possibly with each triangle's corners rotated) instead of the old ones in the new order.
void ReorderFaces(MeshData& mesh, std::span<const std::uint32_t> newToOld,
                  std::vector<std::uint32_t>* newIndices = nullptr);
// Needs faces sorted by attribute.
std::vector<AttributeRange> BuildAttributeTable(const MeshData& mesh);
// Sorts faces by attribute and fills the attribute table; returns the face remap (new -> old).
std::vector<std::uint32_t> SortByAttribute(MeshData& mesh);

// "1 vertex", "3 vertices".
std::string Count(std::size_t value, std::string_view singular, std::string_view plural);
// " but there is 1 normal", " but there are 3 vertices".
std::string ButThereAre(std::size_t value, std::string_view singular, std::string_view plural);

inline std::uint32_t PointRep(const MeshData& mesh, std::uint32_t vertex) {
    return mesh.pointReps.empty() ? vertex : mesh.pointReps[vertex];
}

} // namespace morvane::mesh::internal
