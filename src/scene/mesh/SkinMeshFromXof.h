#pragma once
// A skinned mesh from one "TID_D3DRMMesh" data object, as the platform's D3DXLoadSkinMeshFromXof gives
// it: the mesh exactly as LoadMeshFromXof reads it, plus one bone per SkinWeights child, in file order.
// The XSkinMeshHeader child is informational and not checked against the bones. Refused besides the
// mesh's own faults: a skin record whose counts the data cannot hold, a vertex index out of range, a
// negative or non-finite weight.

#include "scene/mesh/SkinnedMesh.h"
#include "scene/xfile/XFile.h"

namespace morvane::mesh {

MeshResult<SkinnedMesh> LoadSkinMeshFromXof(const xfile::XObject& meshObject);

} // namespace morvane::mesh
