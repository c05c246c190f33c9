#pragma once
// The platform mesh: a mesh's data in memory (the managed copy) and, once drawn, its vertex and index
// buffers on the device. Subset i is the run of faces whose attribute is i.

#include "device/Direct3DDevice.h"
#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

class D3DXMesh {
public:
    explicit D3DXMesh(mesh::MeshData data);

    const mesh::MeshData& Data() const { return data_; }
    // Write access; the device copy follows on the next draw.
    mesh::MeshData& LockData();

    std::uint32_t GetFVF() const { return data_.vertexFormat; }
    std::uint32_t GetNumVertices() const { return data_.VertexCount(); }
    std::uint32_t GetNumFaces() const { return data_.FaceCount(); }

    // Draws the faces of one attribute id with the device's current transforms, material and texture.
    void DrawSubset(Direct3DDevice& device, std::uint32_t attributeId);

private:
    struct FaceRun {
        std::uint32_t attributeId, faceStart, faceCount;
    };
    void Upload(Direct3DDevice& device);

    mesh::MeshData data_;
    std::shared_ptr<VertexBuffer8> vertices_;
    std::shared_ptr<IndexBuffer8> indices_;
    std::vector<FaceRun> runs_;
    bool stale_ = true;
};

} // namespace morvane
