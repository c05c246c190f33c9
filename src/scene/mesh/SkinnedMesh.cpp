/*
 * Checks a skinned mesh and derives per-vertex bone influences from its per-bone lists.
 * ValidateSkinnedMesh guarantees the index bounds and equal list lengths that the other functions
 * rely on. BuildVertexInfluences inverts the bone lists into a compressed per-vertex table with a
 * counting sort, merging repeated bone-vertex pairs. The two Max functions read that table to
 * report the largest bone count per vertex and per face.
 */
#include "scene/mesh/SkinnedMesh.h"

#include <algorithm>
#include <string>

namespace morvane::mesh {

std::optional<MeshError> ValidateSkinnedMesh(const SkinnedMesh& skinned) {
    if (auto error = ValidateMesh(skinned.mesh))
        return error;
    const std::uint32_t vertexCount = skinned.mesh.VertexCount();
    for (std::size_t b = 0; b < skinned.bones.size(); ++b) {
        const Bone& bone = skinned.bones[b];
        // The mesh is checked first, so vertexCount below is that of a valid mesh. The first fault
        // found is the one reported.
        if (bone.vertices.size() != bone.weights.size())
            return MeshError{MeshErrorKind::InvalidData,
                             "bone " + std::to_string(b) + " '" + bone.name + "' has " +
                                 std::to_string(bone.vertices.size()) + " vertices but " +
                                 std::to_string(bone.weights.size()) + " weights"};
        for (const std::uint32_t vertex : bone.vertices)
            if (vertex >= vertexCount)
                return MeshError{MeshErrorKind::InvalidData, "bone " + std::to_string(b) + " '" + bone.name +
                                                                 "' names vertex " + std::to_string(vertex) +
                                                                 " of " + std::to_string(vertexCount)};
    }
    return std::nullopt;
}

VertexInfluences BuildVertexInfluences(const SkinnedMesh& skinned) {
    const std::uint32_t vertexCount = skinned.mesh.VertexCount();
    VertexInfluences influences;
    influences.start.assign(std::size_t{vertexCount} + 1, 0);
    // This first pass counts one slot per nonzero weight, duplicates included, so the ranges are
    // upper bounds that the merge below may leave partly empty.
    for (const Bone& bone : skinned.bones)
        for (std::size_t i = 0; i < bone.vertices.size(); ++i)
            if (bone.weights[i] != 0)
                ++influences.start[bone.vertices[i] + 1];
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        influences.start[v + 1] += influences.start[v];
    influences.entries.resize(influences.start[vertexCount]);
    // Bones are walked in order, so each vertex's entries come out in ascending bone order and a bone
    // listed twice for a vertex lands next to itself.
    std::vector<std::uint32_t> fill(influences.start.begin(), influences.start.end() - 1);
    for (std::uint32_t b = 0; b < skinned.bones.size(); ++b) {
        const Bone& bone = skinned.bones[b];
        for (std::size_t i = 0; i < bone.vertices.size(); ++i) {
            if (bone.weights[i] == 0)
                continue;
            const std::uint32_t vertex = bone.vertices[i];
            const std::uint32_t begin = influences.start[vertex];
            // Only the previous entry of the vertex needs checking. Entries for bone b are all
            // written during b's own pass, so any earlier one for this vertex is still last.
            // Example: bone 0 gives vertex 5 weights 0.3 and 0.2 and bone 1 gives it 0.5. Three
            // slots were counted but two entries, {0, 0.5} and {1, 0.5}, are written.
            if (fill[vertex] > begin && influences.entries[fill[vertex] - 1].bone == b) {
                influences.entries[fill[vertex] - 1].weight += bone.weights[i];
                continue;
            }
            influences.entries[fill[vertex]++] = {b, bone.weights[i]};
        }
    }
    // Merged duplicates leave holes at the end of a vertex's range; close them.
    std::uint32_t write = 0;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const std::uint32_t begin = influences.start[v];
        // begin is read before start[v] is overwritten. write never passes begin, so copying
        // forward within entries never overwrites an entry still to be moved.
        influences.start[v] = write;
        for (std::uint32_t i = begin; i < fill[v]; ++i)
            influences.entries[write++] = influences.entries[i];
    }
    influences.start[vertexCount] = write;
    influences.entries.resize(write);
    return influences;
}

std::uint32_t MaxVertexInfluences(const VertexInfluences& influences) {
    std::uint32_t most = 0;
    // Writing the bound as v + 1 < size means an empty start vector gives 0 rather than wrapping
    // around.
    for (std::size_t v = 0; v + 1 < influences.start.size(); ++v)
        most = std::max(most, influences.start[v + 1] - influences.start[v]);
    return most;
}

// influences must come from BuildVertexInfluences on this same mesh, since each index is used
// straight into start.
std::uint32_t MaxFaceInfluences(const MeshData& mesh, const VertexInfluences& influences) {
    std::uint32_t most = 0;
    std::vector<std::uint32_t> bones;
    const std::uint32_t faceCount = mesh.FaceCount();
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        bones.clear();
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t vertex = mesh.indices[std::size_t{face} * 3 + k];
            for (std::uint32_t i = influences.start[vertex]; i < influences.start[vertex + 1]; ++i)
                bones.push_back(influences.entries[i].bone);
        }
        // A bone shared by corners counts once. Example: corners with bones {0,1}, {1,2} and {1}
        // give the list 0,1,1,2,1, which has 3 distinct bones.
        std::sort(bones.begin(), bones.end());
        const auto distinct = std::unique(bones.begin(), bones.end()) - bones.begin();
        most = std::max(most, static_cast<std::uint32_t>(distinct));
    }
    return most;
}

} // namespace morvane::mesh
