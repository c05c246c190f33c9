#pragma once

#include "device/D3DTypes.h"

#include <string>

namespace morvane::mesh {

// One entry of a mesh's materials buffer: subset i (attribute id i) is drawn with entry i.
struct MeshMaterial {
    Material8 material;
    // As written in the file; empty when the material names no texture.
    std::string textureFilename;
    friend bool operator==(const MeshMaterial&, const MeshMaterial&) = default;
};

} // namespace morvane::mesh
