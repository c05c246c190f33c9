#pragma once
// Writes mesh parts as a text .x file: one frame holding every part as its own Mesh, each with
// MeshNormals, optional MeshVertexColors and an inline MeshMaterialList. Only standard templates.

#include "Geometry.h"

#include <string>
#include <vector>

namespace morvane::rig {

struct XFrame {
    std::string name;
    std::string comment;                  // one line at the top of the file, may be empty
    Matrix4 transform = MatrixIdentity(); // the frame's FrameTransformMatrix
    std::vector<MeshPart> meshes;
};

// The whole file as text.
std::string XFileText(const XFrame& frame);
// False when the file cannot be written.
bool WriteXFile(const std::string& path, const XFrame& frame);

} // namespace morvane::rig
