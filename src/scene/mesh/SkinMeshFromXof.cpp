/*
 * Builds a skinned mesh from one .x mesh object. ReadMeshObject reads the mesh and fills an
 * XMeshSkinSource with each vertex's file position and the SkinWeights children. Each child is
 * then parsed into a Bone whose weights name file positions. PositionVertices spreads every such
 * weight to all vertices made from that position. The first bone that fails stops the load with
 * its error.
 */
#include "scene/mesh/SkinMeshFromXof.h"

#include "scene/mesh/MeshInternal.h"
#include "scene/mesh/XDataCursor.h"
#include "scene/mesh/XMeshObject.h"

#include <cmath>
#include <string>

namespace morvane::mesh {

namespace {

// Influences of file positions, spread to every vertex made from each position. The vertices of a
// position are found through a counting sort of filePositions rather than a map.
class PositionVertices {
public:
    // Needs every filePositions entry below filePositionCount. Example: filePositions {0,2,0,1}
    // with 3 positions gives counts start_ {0,2,1,1}, prefix sums {0,2,3,4}, and vertices_
    // {0,2,3,1}, so position 0 owns vertices 0 and 2.
    explicit PositionVertices(const internal::XMeshSkinSource& source)
        : start_(std::size_t{source.filePositionCount} + 1, 0), vertices_(source.filePositions.size()) {
        for (const std::uint32_t position : source.filePositions)
            ++start_[position + 1];
        for (std::size_t p = 0; p < source.filePositionCount; ++p)
            start_[p + 1] += start_[p];
        // fill holds each position's next free slot. Walking the vertices in ascending order keeps
        // each position's vertices ascending.
        std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
        for (std::uint32_t vertex = 0; vertex < source.filePositions.size(); ++vertex)
            vertices_[fill[source.filePositions[vertex]]++] = vertex;
    }

    // A position that no vertex came from has an empty range, so its weights add nothing to the
    // bone.
    template <typename Visit> void ForEachVertex(std::uint32_t position, Visit visit) const {
        for (std::uint32_t i = start_[position]; i < start_[position + 1]; ++i)
            visit(vertices_[i]);
    }

private:
    std::vector<std::uint32_t> start_;
    std::vector<std::uint32_t> vertices_;
};

// number is the bone's zero-based place among the SkinWeights children, used only to name it in
// messages.
MeshResult<Bone> ReadSkinWeights(const xfile::XObject& skin, std::size_t number,
                                 const xfile::XObject& meshObject, const internal::XMeshSkinSource& source,
                                 const PositionVertices& positions) {
    const std::string which =
        internal::DescribeMeshObject(meshObject) + ": skin weights " + std::to_string(number);
    auto fail = [&](const std::string& what) {
        return MeshError{MeshErrorKind::InvalidData, which + " " + what};
    };

    Bone bone;
    auto name = skin.StringAt(0);
    if (!name)
        return fail(name.Error().message);
    bone.name = std::string(*name);
    internal::XDataCursor cursor(skin.Data());
    std::uint32_t nameIndex = 0, count = 0;
    if (!cursor.ReadU32(nameIndex) || !cursor.ReadU32(count))
        return fail("('" + bone.name + "') end before their count");
    // Each weight takes an index and a float, and the matrix follows.
    if (count > cursor.ElementsLeft(8))
        return fail("('" + bone.name + "') declare " + std::to_string(count) +
                    " weights but the data holds only " + std::to_string(cursor.ElementsLeft(8)));
    std::vector<std::uint32_t> filePositions(count);
    std::vector<float> weights(count);
    if (!cursor.ReadArray(filePositions.data(), count, 4) || !cursor.ReadArray(weights.data(), count, 4) ||
        !cursor.ReadArray(bone.offset.m.data(), 16, 4))
        return fail("('" + bone.name + "') end early");

    // These reservations are a lower bound only, because a position split into several vertices
    // adds one entry per vertex.
    bone.vertices.reserve(count);
    bone.weights.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Index and weight are both checked before the weight is spread. The first bad entry
        // refuses the whole bone, and so the whole load.
        if (filePositions[i] >= source.filePositionCount)
            return fail("('" + bone.name + "') name vertex " + std::to_string(filePositions[i]) +
                        internal::ButThereAre(source.filePositionCount, "vertex", "vertices"));
        if (!std::isfinite(weights[i]) || weights[i] < 0)
            return fail("('" + bone.name + "') weight " + std::to_string(i) +
                        " is not a finite weight of 0 or more");
        positions.ForEachVertex(filePositions[i], [&](std::uint32_t vertex) {
            bone.vertices.push_back(vertex);
            bone.weights.push_back(weights[i]);
        });
    }
    return bone;
}

} // namespace

MeshResult<SkinnedMesh> LoadSkinMeshFromXof(const xfile::XObject& meshObject) {
    internal::XMeshSkinSource source;
    auto mesh = internal::ReadMeshObject(meshObject, &source);
    if (!mesh)
        return mesh.Error();
    SkinnedMesh skinned;
    skinned.mesh = std::move(*mesh);
    // With no SkinWeights children the mesh is returned with an empty bone list and no position
    // index is built.
    if (source.skinWeights.empty())
        return skinned;
    const PositionVertices positions(source);
    skinned.bones.reserve(source.skinWeights.size());
    for (std::size_t b = 0; b < source.skinWeights.size(); ++b) {
        auto bone = ReadSkinWeights(*source.skinWeights[b], b, meshObject, source, positions);
        if (!bone)
            return bone.Error();
        skinned.bones.push_back(std::move(*bone));
    }
    return skinned;
}

} // namespace morvane::mesh
