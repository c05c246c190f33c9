#pragma once
// A mesh from one "TID_D3DRMMesh" data object of an .x file, as the platform's D3DXLoadMeshFromXof gives
// it: subsets numbered by material, adjacency, materials with their texture file names.
//
// Behaviour and limitations
// - Faces: polygons of any size, cut into triangle fans around their first corner.
// - Children read: MeshNormals, MeshTextureCoords, MeshVertexColors, MeshMaterialList (materials inline
//   or referenced, each with an optional TextureFilename), VertexDuplicationIndices; children may be
//   references. Skin records are left to LoadSkinMeshFromXof; other children are skipped. Of two
//   children of one kind the first counts.
// - Vertices: vertex i is file position i with the first normal a face gives it; a position that faces
//   give further normals gets one more vertex per further normal, appended in face order.
// - Vertex format: position and normal, with a diffuse colour when MeshVertexColors is there (white
//   for positions it leaves out) and a texture coordinate pair when MeshTextureCoords is.
// - No MeshNormals: smooth normals (see ComputeNormals). No MeshMaterialList, or one of no materials:
//   no materials (every face keeps attribute 0), so the mesh draws no subset.
// - Faces come sorted by material with the attribute table filled, and adjacency is computed.
// - VertexDuplicationIndices join positions an exporter duplicated (for texture seams) into one point
//   for smooth normals and adjacency; the vertices themselves stay apart.
// - Faces beyond the end of a short material index list take the list's last index, which files in the
//   wild rely on; a list without indices puts every face in material 0. Surplus materials are ignored.
// - Refused, with a message naming the mesh: a face of fewer than 3 corners, an index out of range,
//   any count the data cannot hold, normal faces that do not match the faces, fewer texture
//   coordinates than vertices, a vertex colour or duplication index naming no vertex, duplication
//   indices not one per vertex, a material index not below the material count, fewer materials than
//   declared, a reference that names nothing, a material that is not one.

#include "scene/mesh/MeshData.h"
#include "scene/xfile/XFile.h"

namespace morvane::mesh {

MeshResult<MeshData> LoadMeshFromXof(const xfile::XObject& meshObject);

} // namespace morvane::mesh
