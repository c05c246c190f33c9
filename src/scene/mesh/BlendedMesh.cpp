/*
 * Turns a validated skinned mesh into a blended one in three passes. First, each face gets the set
 * of bones it uses. Next, faces are grouped by first fit into bone combinations, one material at a
 * time. Last, each combination gets its own copy of the vertices it touches, with weights for its
 * slots, and faces, indices, attributes and adjacency are renumbered into combination order. The
 * face-to-combination map (faceCombo) and the new-to-old face order (newToOld) link the second
 * pass to the third.
 */
#include "scene/mesh/BlendedMesh.h"

#include "device/D3DConstants.h"
#include "scene/mesh/MeshInternal.h"

#include <algorithm>

namespace morvane::mesh {

namespace {

// Only the first count entries are meaningful; the array can never hold more than MaxBlendBones.
struct BoneSet {
    std::array<std::uint32_t, MaxBlendBones> bones{};
    std::uint32_t count = 0;
};

// Sorted sets of at most four: the union's size, and the union itself.
std::uint32_t UnionSize(const BoneSet& a, const BoneSet& b) {
    std::uint32_t size = a.count;
    for (std::uint32_t i = 0; i < b.count; ++i)
        if (std::find(a.bones.begin(), a.bones.begin() + a.count, b.bones[i]) == a.bones.begin() + a.count)
            ++size;
    return size;
}

// The caller merges only when the union fits slotCount (at most 4), or into a new, empty set, so
// into.bones cannot overflow.
void Merge(BoneSet& into, const BoneSet& from) {
    for (std::uint32_t i = 0; i < from.count; ++i)
        if (std::find(into.bones.begin(), into.bones.begin() + into.count, from.bones[i]) ==
            into.bones.begin() + into.count)
            into.bones[into.count++] = from.bones[i];
    std::sort(into.bones.begin(), into.bones.begin() + into.count);
}

// For each face, the influences of its three corners are summed per bone. For example, corners
// weighted {bone 3: 0.5}, {bone 3: 0.2, bone 1: 0.8} and {bone 1: 1} give bone 1 a sum of 1.8 and
// bone 3 a sum of 0.7.
std::vector<BoneSet> FaceBoneSets(const MeshData& mesh, const VertexInfluences& influences) {
    const std::uint32_t faceCount = mesh.FaceCount();
    std::vector<BoneSet> sets(faceCount);
    std::vector<BoneWeight> gathered; // reused: no allocation per face
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        gathered.clear();
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t vertex = mesh.indices[std::size_t{face} * 3 + k];
            // A vertex's influences are the entries in [start[v], start[v + 1]).
            for (std::uint32_t i = influences.start[vertex]; i < influences.start[vertex + 1]; ++i)
                gathered.push_back(influences.entries[i]);
        }
        std::sort(gathered.begin(), gathered.end(),
                  [](const BoneWeight& a, const BoneWeight& b) { return a.bone < b.bone; });
        std::size_t distinct = 0;
        // Entries are sorted by bone, so equal bones are adjacent and are summed in place.
        for (std::size_t i = 0; i < gathered.size(); ++i) {
            if (distinct > 0 && gathered[distinct - 1].bone == gathered[i].bone)
                gathered[distinct - 1].weight += gathered[i].weight;
            else
                gathered[distinct++] = gathered[i];
        }
        gathered.resize(distinct);
        if (gathered.size() > MaxBlendBones) {
            // Stable sorting keeps the ascending bone order among equal sums, so on a tie the
            // lower bone survives the cut to MaxBlendBones.
            std::stable_sort(gathered.begin(), gathered.end(),
                             [](const BoneWeight& a, const BoneWeight& b) { return a.weight > b.weight; });
            gathered.resize(MaxBlendBones);
        }
        BoneSet& set = sets[face];
        for (const BoneWeight& entry : gathered)
            set.bones[set.count++] = entry.bone;
        std::sort(set.bones.begin(), set.bones.begin() + set.count);
    }
    return sets;
}

// Influences by bones outside the combination are dropped, and the rest are normalised. For
// example, with slots {2, 5} and weights 0.3 on bone 2, 0.3 on bone 5 and 0.4 on bone 7, the total
// is 0.6 and stored[0] = 0.5. Only weightCount weights are stored; the last slot is implied.
BlendWeights SlotWeights(const VertexInfluences& influences, std::uint32_t vertex, const BoneSet& slots,
                         int weightCount) {
    std::array<float, MaxBlendBones> slotWeight{};
    float total = 0;
    for (std::uint32_t i = influences.start[vertex]; i < influences.start[vertex + 1]; ++i) {
        const BoneWeight& entry = influences.entries[i];
        for (std::uint32_t j = 0; j < slots.count; ++j)
            if (slots.bones[j] == entry.bone) {
                slotWeight[j] += entry.weight;
                total += entry.weight;
            }
    }
    BlendWeights stored{};
    if (total <= 0) {
        // Nothing of this combination moves the vertex; following slot 0 keeps it with its neighbours
        // rather than collapsing it to the origin. With no stored weight, slot 0 is the implicit one.
        if (weightCount > 0)
            stored[0] = 1;
        return stored;
    }
    for (int j = 0; j < weightCount; ++j)
        stored[j] = slotWeight[j] / total;
    return stored;
}

} // namespace

MeshResult<BlendedMesh> ConvertToBlendedMesh(const SkinnedMesh& skinned) {
    if (auto error = ValidateSkinnedMesh(skinned))
        return *std::move(error);
    if (skinned.bones.empty())
        return MeshError{MeshErrorKind::InvalidCall, "a mesh without bones has nothing to blend"};
    const MeshData& source = skinned.mesh;
    const VertexInfluences influences = BuildVertexInfluences(skinned);
    const std::vector<BoneSet> faceBones = FaceBoneSets(source, influences);
    // Starts at 1, so even a mesh whose faces use no bones gets one slot and a weight count of
    // zero.
    std::uint32_t slotCount = 1;
    for (const BoneSet& set : faceBones)
        slotCount = std::max(slotCount, set.count);

    // First fit within each material, faces taken in material order.
    const std::uint32_t faceCount = source.FaceCount();
    const std::vector<std::uint32_t> materialOrder = internal::AttributeOrder(source.attributes);
    std::vector<BoneSet> comboBones;
    std::vector<BoneCombination> combinations;
    std::vector<std::uint32_t> faceCombo(faceCount);
    std::size_t firstOfMaterial = 0;
    for (std::uint32_t position = 0; position < faceCount; ++position) {
        const std::uint32_t face = materialOrder[position];
        const std::uint32_t material = source.attributes[face];
        // A new material restarts the first-fit window, so a combination never holds faces of two
        // materials.
        if (position == 0 || source.attributes[materialOrder[position - 1]] != material)
            firstOfMaterial = combinations.size();
        std::size_t chosen = combinations.size();
        // For example, with slotCount 2 and a combination {1, 2}, a face using {2} fits (union of
        // 2), while a face using {3} has a union of 3 and opens a new combination.
        for (std::size_t c = firstOfMaterial; c < combinations.size(); ++c)
            if (UnionSize(comboBones[c], faceBones[face]) <= slotCount) {
                chosen = c;
                break;
            }
        if (chosen == combinations.size()) {
            comboBones.emplace_back();
            combinations.push_back({});
            combinations.back().attributeId = material;
        }
        Merge(comboBones[chosen], faceBones[face]);
        ++combinations[chosen].faceCount;
        faceCombo[face] = static_cast<std::uint32_t>(chosen);
    }

    // Faces by combination; materialOrder keeps them in face order within each.
    std::uint32_t nextFace = 0;
    for (BoneCombination& combination : combinations) {
        combination.faceStart = nextFace;
        nextFace += combination.faceCount;
    }
    std::vector<std::uint32_t> newToOld(faceCount);
    {
        // Counting-sort placement: each combination's cursor starts at its faceStart and moves
        // forward by one per face.
        std::vector<std::uint32_t> fill(combinations.size());
        for (std::size_t c = 0; c < combinations.size(); ++c)
            fill[c] = combinations[c].faceStart;
        for (const std::uint32_t face : materialOrder)
            newToOld[fill[faceCombo[face]]++] = face;
    }

    BlendedMesh blended;
    blended.maxFaceInfluences = slotCount;
    MeshData& mesh = blended.mesh;
    // slotCount is at least 1, so weightCount is never negative.
    const int weightCount = static_cast<int>(slotCount) - 1;
    mesh.vertexFormat =
        (source.vertexFormat & ~d3d::D3DFVF_POSITION_MASK) | PositionFormatForBlendWeights(weightCount);
    const bool withPointReps = !source.pointReps.empty();
    // A guess that about a quarter of the vertices get copied into a second combination; it only
    // sizes the reservations.
    const std::size_t expectedVertices = source.positions.size() + source.positions.size() / 4;
    mesh.positions.reserve(expectedVertices);
    mesh.normals.reserve(HasNormal(mesh.vertexFormat) ? expectedVertices : 0);
    mesh.texCoords.reserve(HasTexCoord(mesh.vertexFormat) ? expectedVertices : 0);

    // Each combination copies the vertices it uses; the stamp says which combination copied a vertex
    // last, so a copy is found again without a map. A point's id becomes its first copy's number, which
    // stays below the new vertex count even when unused vertices are left behind.
    std::vector<std::uint32_t> stamp(source.positions.size(), NoBone);
    std::vector<std::uint32_t> copyOf(source.positions.size(), 0);
    std::vector<std::uint32_t> pointCopy(source.positions.size(), NoBone);
    std::vector<std::uint32_t> indices(std::size_t{faceCount} * 3);
    for (std::uint32_t c = 0; c < combinations.size(); ++c) {
        BoneCombination& combination = combinations[c];
        const BoneSet& slots = comboBones[c];
        for (std::uint32_t j = 0; j < slots.count; ++j)
            combination.boneIds[j] = slots.bones[j];
        combination.vertexStart = mesh.VertexCount();
        for (std::uint32_t face = combination.faceStart; face < combination.faceStart + combination.faceCount;
             ++face)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t vertex = source.indices[std::size_t{newToOld[face]} * 3 + k];
                // The first time this combination meets the vertex, it makes a copy; later faces
                // reuse copyOf.
                if (stamp[vertex] != c) {
                    stamp[vertex] = c;
                    copyOf[vertex] = mesh.VertexCount();
                    mesh.positions.push_back(source.positions[vertex]);
                    if (weightCount > 0)
                        mesh.blendWeights.push_back(SlotWeights(influences, vertex, slots, weightCount));
                    if (!source.normals.empty())
                        mesh.normals.push_back(source.normals[vertex]);
                    if (!source.colors.empty())
                        mesh.colors.push_back(source.colors[vertex]);
                    if (!source.texCoords.empty())
                        mesh.texCoords.push_back(source.texCoords[vertex]);
                    // Every copy of one source point gets the new number of that point's first
                    // copy.
                    std::uint32_t& point = pointCopy[withPointReps ? source.pointReps[vertex] : vertex];
                    if (point == NoBone)
                        point = copyOf[vertex];
                    mesh.pointReps.push_back(point);
                }
                // Indices are written at new face positions and point to the combination's own
                // copies.
                indices[std::size_t{face} * 3 + k] = copyOf[vertex];
            }
        combination.vertexCount = mesh.VertexCount() - combination.vertexStart;
    }
    // Reordered in the source's numbering first, so that adjacency is carried over unrotated.
    mesh.indices = source.indices;
    mesh.attributes = source.attributes;
    mesh.adjacency = source.adjacency;
    internal::ReorderFaces(mesh, newToOld);
    mesh.indices = std::move(indices);
    for (std::uint32_t c = 0; c < combinations.size(); ++c) {
        const BoneCombination& combination = combinations[c];
        // Attributes become combination numbers, so subset i draws combination i; one attribute
        // table entry is added per combination, in order.
        std::fill_n(mesh.attributes.begin() + combination.faceStart, combination.faceCount, c);
        mesh.attributeTable.push_back({c, combination.faceStart, combination.faceCount,
                                       combination.vertexStart, combination.vertexCount});
    }
    // Materials are copied unchanged; a combination's attributeId still selects its source
    // material.
    mesh.materials = source.materials;
    blended.combinations = std::move(combinations);
    return blended;
}

} // namespace morvane::mesh
