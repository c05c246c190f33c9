/*
 * Holds the consistency check that mesh operations rely on and the helper that shapes a mesh's
 * vertex streams to its format. ValidateMesh walks the mesh in a fixed order and returns the first
 * problem it finds, as UnsupportedVertexFormat or InvalidData. The format comes first, then the
 * per-vertex streams and point representatives, then indices, attributes, adjacency and the
 * attribute table. The internal Count and ButThereAre helpers build the counted phrases used in
 * error messages here and in the loaders.
 */
#include "scene/mesh/MeshData.h"

#include "scene/mesh/MeshInternal.h"

#include <cstdio>
#include <string>

namespace morvane::mesh {

namespace internal {

// Picks the noun by the count: Count(1, "vertex", "vertices") gives "1 vertex", and a count of 0
// gives "0 vertices".
std::string Count(std::size_t value, std::string_view singular, std::string_view plural) {
    return std::to_string(value) + " " + std::string(value == 1 ? singular : plural);
}

std::string ButThereAre(std::size_t value, std::string_view singular, std::string_view plural) {
    return (value == 1 ? " but there is " : " but there are ") + Count(value, singular, plural);
}

} // namespace internal

namespace {

MeshError Invalid(std::string message) {
    return {MeshErrorKind::InvalidData, std::move(message)};
}

// A stream the format holds needs exactly one entry per vertex; a stream the format lacks must be
// empty, not merely ignored.
template <typename Stream> bool StreamFits(const Stream& stream, bool held, std::size_t vertexCount) {
    return held ? stream.size() == vertexCount : stream.empty();
}

} // namespace

std::optional<MeshError> ValidateMesh(const MeshData& mesh) {
    const VertexFormat format = mesh.vertexFormat;
    if (!IsSupportedVertexFormat(format))
        return MeshError{MeshErrorKind::UnsupportedVertexFormat,
                         "vertex format " + VertexFormatText(format) + " is not held by meshes"};
    const std::size_t vertexCount = mesh.positions.size();
    // Up to 0xFFFFFFFF vertices are allowed, because every index must be below the count and so
    // still fits in 32 bits.
    if (vertexCount > NoNeighbour)
        return Invalid("more vertices than 32-bit indices reach");
    if (!StreamFits(mesh.blendWeights, BlendWeightCount(format) > 0, vertexCount))
        return Invalid("blend weight count differs from the vertex count");
    if (!StreamFits(mesh.normals, HasNormal(format), vertexCount))
        return Invalid("normal count differs from the vertex count");
    if (!StreamFits(mesh.colors, HasDiffuse(format), vertexCount))
        return Invalid("colour count differs from the vertex count");
    if (!StreamFits(mesh.texCoords, HasTexCoord(format), vertexCount))
        return Invalid("texture coordinate count differs from the vertex count");
    if (!mesh.pointReps.empty()) {
        if (mesh.pointReps.size() != vertexCount)
            return Invalid("point representative count differs from the vertex count");
        for (const std::uint32_t rep : mesh.pointReps)
            if (rep >= vertexCount)
                return Invalid("point representative " + std::to_string(rep) +
                               " is not below the vertex count");
    }

    if (mesh.indices.size() % 3 != 0)
        return Invalid("index count " + std::to_string(mesh.indices.size()) + " is not a multiple of 3");
    const std::size_t faceCount = mesh.indices.size() / 3;
    // Face numbers stay below NoNeighbour, so the marker can never be read as a real neighbouring
    // face.
    if (faceCount >= NoNeighbour)
        return Invalid("more faces than 32-bit face numbers reach");
    for (std::size_t i = 0; i < mesh.indices.size(); ++i)
        if (mesh.indices[i] >= vertexCount)
            return Invalid("index " + std::to_string(i) + " is " + std::to_string(mesh.indices[i]) +
                           internal::ButThereAre(vertexCount, "vertex", "vertices"));
    if (mesh.attributes.size() != faceCount)
        return Invalid("attribute count differs from the face count");
    if (!mesh.adjacency.empty()) {
        if (mesh.adjacency.size() != faceCount * 3)
            return Invalid("adjacency size is not three entries per face");
        for (const std::uint32_t neighbour : mesh.adjacency)
            if (neighbour != NoNeighbour && neighbour >= faceCount)
                return Invalid("adjacency names face " + std::to_string(neighbour) + " of " +
                               std::to_string(faceCount));
    }
    for (const AttributeRange& range : mesh.attributeTable) {
        // Each check tests the start first and then compares the count with what is left, so no
        // sum can overflow. With 12 faces, a range at start 10 with count 5 fails because 5
        // exceeds 12 - 10 = 2.
        if (range.faceStart > faceCount || range.faceCount > faceCount - range.faceStart)
            return Invalid("attribute table face range lies outside the faces");
        if (range.vertexStart > vertexCount || range.vertexCount > vertexCount - range.vertexStart)
            return Invalid("attribute table vertex range lies outside the vertices");
    }
    return std::nullopt;
}

void ResizeStreamsToFormat(MeshData& mesh) {
    const VertexFormat format = mesh.vertexFormat;
    const std::size_t vertexCount = mesh.positions.size();
    auto fit = [vertexCount](auto& stream, bool held, auto fill) {
        // resize keeps the existing entries and pads only the new tail with the fill. A stream of
        // 3 normals on a 5-vertex mesh keeps its 3 and gains 2 zero normals.
        if (held)
            stream.resize(vertexCount, fill);
        else
            stream.clear();
    };
    fit(mesh.blendWeights, BlendWeightCount(format) > 0, BlendWeights{});
    fit(mesh.normals, HasNormal(format), Vector3{});
    fit(mesh.colors, HasDiffuse(format), std::uint32_t{0xFFFFFFFF});
    fit(mesh.texCoords, HasTexCoord(format), TexCoord{});
}

} // namespace morvane::mesh
