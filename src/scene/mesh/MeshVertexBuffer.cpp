/*
 * Converts between a mesh's separate vertex streams and one interleaved byte buffer, and copies a
 * mesh into another vertex format. ReadVertexBytes and WriteVertexBytes both check the mesh with
 * ValidateMesh, size the buffer as vertex count times VertexSize, and hand ForEachField a lambda
 * that copies in their direction. CloneToVertexFormat copies the whole mesh and leaves reshaping
 * the streams to ResizeStreamsToFormat.
 */
#include "scene/mesh/MeshVertexBuffer.h"

#include <cstring>
#include <string>

namespace morvane::mesh {

namespace {

// Walks the interleaved layout once for both directions, so reading and writing cannot disagree.
template <typename Mesh, typename Bytes, typename Copy>
void ForEachField(Mesh& mesh, Bytes* bytes, Copy copy) {
    // The field flags are worked out once, before the loop, so every vertex goes through the same
    // sequence of fields.
    const VertexFormat format = mesh.vertexFormat;
    const int weightCount = BlendWeightCount(format);
    const bool normal = HasNormal(format), diffuse = HasDiffuse(format), texCoord = HasTexCoord(format);
    const std::uint32_t vertexCount = mesh.VertexCount();
    for (std::uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        copy(bytes, &mesh.positions[vertex], sizeof(Vector3));
        bytes += sizeof(Vector3);
        if (weightCount > 0) {
            // Only the weightCount floats the format holds are copied, however many slots the
            // stream's element has.
            copy(bytes, mesh.blendWeights[vertex].data(), weightCount * sizeof(float));
            bytes += weightCount * sizeof(float);
        }
        if (normal) {
            copy(bytes, &mesh.normals[vertex], sizeof(Vector3));
            bytes += sizeof(Vector3);
        }
        if (diffuse) {
            copy(bytes, &mesh.colors[vertex], sizeof(std::uint32_t));
            bytes += sizeof(std::uint32_t);
        }
        if (texCoord) {
            copy(bytes, &mesh.texCoords[vertex], sizeof(TexCoord));
            bytes += sizeof(TexCoord);
        }
    }
}

// VertexSize counts these fields as 3 and 2 floats, so any padding here would make ForEachField's
// offsets disagree with the buffer size.
static_assert(sizeof(Vector3) == 12 && sizeof(TexCoord) == 8, "vertex fields must be tightly packed");

} // namespace

MeshResult<std::vector<std::uint8_t>> ReadVertexBytes(const MeshData& mesh) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    // The product is taken in size_t so a large vertex count times the per-vertex size cannot wrap
    // around in 32 bits.
    std::vector<std::uint8_t> bytes(std::size_t{mesh.VertexCount()} * VertexSize(mesh.vertexFormat));
    ForEachField(mesh, bytes.data(), [](std::uint8_t* out, const void* field, std::size_t size) {
        std::memcpy(out, field, size);
    });
    return bytes;
}

MeshStatus WriteVertexBytes(MeshData& mesh, std::span<const std::uint8_t> bytes) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    const std::size_t expected = std::size_t{mesh.VertexCount()} * VertexSize(mesh.vertexFormat);
    // The size is checked before any copy, so a wrong-sized span leaves the mesh unchanged.
    if (bytes.size() != expected)
        return MeshError{MeshErrorKind::InvalidCall, std::to_string(bytes.size()) +
                                                         " vertex bytes given where " +
                                                         std::to_string(expected) + " are needed"};
    ForEachField(mesh, bytes.data(),
                 [](const std::uint8_t* in, void* field, std::size_t size) { std::memcpy(field, in, size); });
    return Success();
}

MeshResult<MeshData> CloneToVertexFormat(const MeshData& mesh, VertexFormat format) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    if (!IsSupportedVertexFormat(format))
        return MeshError{MeshErrorKind::UnsupportedVertexFormat,
                         "vertex format " + VertexFormatText(format) + " is not held by meshes"};
    MeshData clone = mesh;
    // The format is set before the resize because ResizeStreamsToFormat is given only the clone
    // and so works from its vertexFormat.
    clone.vertexFormat = format;
    ResizeStreamsToFormat(clone);
    return clone;
}

} // namespace morvane::mesh
