#pragma once
// The mesh-object reading shared by the plain and the skinned load.

#include "scene/mesh/MeshData.h"
#include "scene/xfile/XFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::mesh::internal {

struct XMeshSkinSource {
    // For each vertex, the file position it was made from (the skin records index positions).
    std::vector<std::uint32_t> filePositions;
    std::uint32_t filePositionCount = 0;
    std::vector<const xfile::XObject*> skinWeights; // in file order
};

// skinSource, when given, receives what the skinned load needs.
MeshResult<MeshData> ReadMeshObject(const xfile::XObject& meshObject, XMeshSkinSource* skinSource);

// "mesh 'Head' (line 3, column 1)": how messages name a mesh object.
std::string DescribeMeshObject(const xfile::XObject& meshObject);

} // namespace morvane::mesh::internal
