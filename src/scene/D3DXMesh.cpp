#include "scene/D3DXMesh.h"

#include "scene/mesh/MeshVertexBuffer.h"

#include <cstring>

namespace morvane {

D3DXMesh::D3DXMesh(mesh::MeshData data) : data_(std::move(data)) {}

mesh::MeshData& D3DXMesh::LockData() {
    stale_ = true;
    return data_;
}

void D3DXMesh::Upload(Direct3DDevice& device) {
    stale_ = false;
    vertices_.reset();
    indices_.reset();
    runs_.clear();
    auto bytes = mesh::ReadVertexBytes(data_);
    if (!bytes)
        return; // an inconsistent mesh draws nothing rather than something out of bounds
    std::vector<std::byte> vertexBytes(bytes->size());
    if (!bytes->empty())
        std::memcpy(vertexBytes.data(), bytes->data(), bytes->size());
    vertices_ = device.CreateVertexBuffer(data_.vertexFormat, std::move(vertexBytes));
    indices_ = device.CreateIndexBuffer(data_.indices);
    // Runs of equal attributes, so that sorted meshes draw each subset in one call and unsorted ones
    // still draw correctly.
    const std::uint32_t faces = data_.FaceCount();
    for (std::uint32_t face = 0; face < faces; ++face) {
        const std::uint32_t attribute = face < data_.attributes.size() ? data_.attributes[face] : 0;
        if (!runs_.empty() && runs_.back().attributeId == attribute &&
            runs_.back().faceStart + runs_.back().faceCount == face)
            ++runs_.back().faceCount;
        else
            runs_.push_back({attribute, face, 1});
    }
}

void D3DXMesh::DrawSubset(Direct3DDevice& device, std::uint32_t attributeId) {
    if (stale_)
        Upload(device);
    if (!vertices_ || !indices_)
        return;
    device.SetStreamSource(vertices_);
    device.SetIndices(indices_);
    for (const FaceRun& run : runs_)
        if (run.attributeId == attributeId)
            device.DrawIndexedPrimitive(d3d::D3DPT_TRIANGLELIST, run.faceStart * 3, run.faceCount);
}

} // namespace morvane
