#pragma once
// One mesh from a whole .x file, as the platform's D3DXLoadMeshFromX gives it: every mesh of the file
// (top level, inside frames at any depth, or referenced from a frame) is read as LoadMeshFromXof reads
// it, placed by the combined matrices of its enclosing frames, and merged into one mesh in file order.
// Materials are concatenated (attribute ids of later meshes shifted past the earlier meshes'
// materials); the faces of a mesh without materials take the id just past all materials, so that they,
// like that mesh alone, are never drawn. A stream one mesh lacks is filled with the defaults of
// ResizeStreamsToFormat.
// Normals are carried by the inverse transpose of the frame matrix and renormalised, so scaled frames
// keep their lighting. Skin records and animation sets are ignored; a top-level frame matrix too.
// Refused: an unreadable file, a file without meshes, and any mesh LoadMeshFromXof refuses (the
// message then starts with the file name).

#include "scene/mesh/MeshData.h"
#include "scene/xfile/XFile.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace morvane::mesh {

MeshResult<MeshData> LoadMeshFromXFile(const xfile::XFile& file);
MeshResult<MeshData> LoadMeshFromXFile(const std::filesystem::path& path);
MeshResult<MeshData> LoadMeshFromXFile(std::span<const std::uint8_t> bytes, std::string_view fileName);

} // namespace morvane::mesh
