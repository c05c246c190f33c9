/*
 * Sorts a mesh's faces by attribute, builds the attribute table, and at the VertexCache level
 * reorders triangles and vertices with meshoptimizer. Optimize runs the steps in a fixed order.
 * SortByAttribute comes first because the cache pass works one attribute range at a time.
 * OptimizeVertexCache then recovers which sorted face each optimised triple came from, so
 * adjacency and the face remap follow. OptimizeVertexFetch renumbers vertices, and the attribute
 * table is rebuilt last because its vertex ranges changed.
 */
#include "scene/mesh/MeshOptimize.h"

#include "scene/mesh/MeshInternal.h"
#include "scene/xfile/XLargeBuffer.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <numeric>

namespace morvane::mesh {

namespace internal {

// Returns a permutation, not sorted attributes: order[new] is the old face; empty input gives an
// empty order.
std::vector<std::uint32_t> AttributeOrder(std::span<const std::uint32_t> attributes) {
    const std::size_t faceCount = attributes.size();
    std::vector<std::uint32_t> order;
    xfile::ResizeLarge(order, faceCount);
    if (faceCount == 0)
        return order;
    const std::uint32_t highest = *std::max_element(attributes.begin(), attributes.end());
    // Material numbers are small, so a counting sort does it in one pass; arbitrary ids set by hand
    // fall back to a comparison sort rather than a huge count table.
    if (highest <= faceCount + 256) {
        // start[a] becomes the first output slot of attribute a: attributes {2, 0, 2, 1} give
        // shifted counts {0, 1, 1, 2}, prefix sums {0, 1, 2, 4}, and order {1, 3, 0, 2}; walking
        // faces forward keeps it stable.
        std::vector<std::uint32_t> start(std::size_t{highest} + 2, 0);
        for (const std::uint32_t attribute : attributes)
            ++start[attribute + 1];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (std::uint32_t face = 0; face < faceCount; ++face)
            order[start[attributes[face]]++] = face;
    } else {
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return attributes[a] < attributes[b]; });
    }
    return order;
}

// New indices, attributes and adjacency are built in fresh arrays and moved in only at the end,
// because the adjacency pass still reads the old indices.
void ReorderFaces(MeshData& mesh, std::span<const std::uint32_t> newToOld,
                  std::vector<std::uint32_t>* newIndices) {
    const std::size_t faceCount = newToOld.size();
    std::vector<std::uint32_t> indices;
    if (newIndices) {
        indices = std::move(*newIndices);
    } else {
        indices.resize(faceCount * 3);
        for (std::size_t face = 0; face < faceCount; ++face)
            for (int k = 0; k < 3; ++k)
                indices[face * 3 + k] = mesh.indices[std::size_t{newToOld[face]} * 3 + k];
    }

    std::vector<std::uint32_t> attributes(faceCount);
    for (std::size_t face = 0; face < faceCount; ++face)
        attributes[face] = mesh.attributes[newToOld[face]];

    // Neighbour entries name old faces, so each is mapped through oldToNew as well as moved to its
    // new slot.
    if (!mesh.adjacency.empty()) {
        std::vector<std::uint32_t> oldToNew(faceCount);
        for (std::size_t face = 0; face < faceCount; ++face)
            oldToNew[newToOld[face]] = static_cast<std::uint32_t>(face);
        std::vector<std::uint32_t> adjacency(faceCount * 3);
        for (std::size_t face = 0; face < faceCount; ++face) {
            const std::size_t old = newToOld[face];
            const std::uint32_t* now = &indices[face * 3];
            const std::uint32_t* before = &mesh.indices[old * 3];
            // Edge k of the new triangle is edge (k + rotation) of the old one.
            int rotation = 0;
            // Example: old (7, 8, 9) and new (8, 9, 7) match at r = 1, so new edge 0 (8 to 9)
            // takes old edge 1's neighbour.
            for (int r = 0; r < 3; ++r)
                if (now[0] == before[r] && now[1] == before[(r + 1) % 3] && now[2] == before[(r + 2) % 3]) {
                    rotation = r;
                    break;
                }
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t neighbour = mesh.adjacency[old * 3 + (k + rotation) % 3];
                adjacency[face * 3 + k] = neighbour == NoNeighbour ? NoNeighbour : oldToNew[neighbour];
            }
        }
        mesh.adjacency = std::move(adjacency);
    }
    mesh.indices = std::move(indices);
    mesh.attributes = std::move(attributes);
}

// Each run of equal attributes becomes one range; its vertex range spans the lowest to highest
// index used, e.g. indices 4, 9, 6 give vertexStart 4, vertexCount 6, including vertices the
// subset never references.
std::vector<AttributeRange> BuildAttributeTable(const MeshData& mesh) {
    std::vector<AttributeRange> table;
    const std::uint32_t faceCount = mesh.FaceCount();
    std::uint32_t face = 0;
    while (face < faceCount) {
        AttributeRange range;
        range.attributeId = mesh.attributes[face];
        range.faceStart = face;
        std::uint32_t lowest = NoNeighbour, highest = 0;
        while (face < faceCount && mesh.attributes[face] == range.attributeId) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t index = mesh.indices[std::size_t{face} * 3 + k];
                lowest = std::min(lowest, index);
                highest = std::max(highest, index);
            }
            ++face;
        }
        range.faceCount = face - range.faceStart;
        range.vertexStart = lowest;
        range.vertexCount = highest - lowest + 1;
        table.push_back(range);
    }
    return table;
}

// Already sorted input skips the reorder, and the returned order is then the identity, so callers
// can use it as the face remap either way.
std::vector<std::uint32_t> SortByAttribute(MeshData& mesh) {
    std::vector<std::uint32_t> order = AttributeOrder(mesh.attributes);
    if (!std::is_sorted(mesh.attributes.begin(), mesh.attributes.end()))
        ReorderFaces(mesh, order);
    mesh.attributeTable = BuildAttributeTable(mesh);
    return order;
}

} // namespace internal

namespace {

// meshoptimizer gives new index triples but not which face each came from; find it among the
// subset's faces by the triple, whatever corner it starts with.
bool RecoverFaceOrder(const MeshData& mesh, const std::vector<std::uint32_t>& optimized,
                      std::span<const AttributeRange> table, std::vector<std::uint32_t>& newToOld) {
    // Faces are bucketed by first corner with a counting sort, so each optimised triple only
    // checks faces starting with its corner. A match must lie in the same range and not be taken
    // yet, so identical duplicate triangles pair one to one.
    const std::uint32_t faceCount = mesh.FaceCount();
    const std::uint32_t vertexCount = mesh.VertexCount();
    std::vector<std::uint32_t> start(std::size_t{vertexCount} + 1, 0);
    for (std::uint32_t face = 0; face < faceCount; ++face)
        ++start[mesh.indices[std::size_t{face} * 3] + 1];
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<std::uint32_t> byFirstCorner(faceCount);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::uint32_t face = 0; face < faceCount; ++face)
            byFirstCorner[fill[mesh.indices[std::size_t{face} * 3]]++] = face;
    }
    std::vector<bool> taken(faceCount, false);
    newToOld.assign(faceCount, 0);
    for (const AttributeRange& range : table) {
        const std::uint32_t end = range.faceStart + range.faceCount;
        for (std::uint32_t face = range.faceStart; face < end; ++face) {
            const std::uint32_t* triple = &optimized[std::size_t{face} * 3];
            bool found = false;
            for (int r = 0; r < 3 && !found; ++r) {
                // Trying each corner as the first finds the face even if its corners were rotated;
                // ReorderFaces accounts for that rotation when moving adjacency.
                const std::uint32_t a = triple[r], b = triple[(r + 1) % 3], c = triple[(r + 2) % 3];
                for (std::uint32_t i = start[a]; i < start[a + 1]; ++i) {
                    const std::uint32_t candidate = byFirstCorner[i];
                    const std::uint32_t* old = &mesh.indices[std::size_t{candidate} * 3];
                    if (taken[candidate] || candidate < range.faceStart || candidate >= end || old[1] != b ||
                        old[2] != c)
                        continue;
                    taken[candidate] = true;
                    newToOld[face] = candidate;
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
    }
    return true;
}

// Each attribute range is optimised on its own, so faces stay in their subset; results go to a
// separate buffer because recovery compares old and new triples.
void OptimizeVertexCache(MeshData& mesh, std::vector<std::uint32_t>& faceRemap) {
    std::vector<std::uint32_t> optimized(mesh.indices.size());
    const std::size_t vertexCount = mesh.positions.size();
    for (const AttributeRange& range : mesh.attributeTable) {
        const std::size_t first = std::size_t{range.faceStart} * 3;
        meshopt_optimizeVertexCache(&optimized[first], &mesh.indices[first], std::size_t{range.faceCount} * 3,
                                    vertexCount);
    }
    std::vector<std::uint32_t> newToSorted;
    // A mismatch would mean meshoptimizer changed a triangle; keeping the sorted order is always safe.
    if (!RecoverFaceOrder(mesh, optimized, mesh.attributeTable, newToSorted))
        return;
    internal::ReorderFaces(mesh, newToSorted, &optimized);
    // Composes the remaps: final face f came from sorted face newToSorted[f], which came from
    // original face faceRemap[newToSorted[f]].
    for (std::uint32_t& face : newToSorted)
        face = faceRemap[face];
    faceRemap = std::move(newToSorted);
}

template <typename Stream> void PermuteStream(Stream& stream, const std::vector<std::uint32_t>& newToOld) {
    if (stream.empty())
        return;
    Stream permuted(stream.size());
    for (std::size_t i = 0; i < newToOld.size(); ++i)
        permuted[i] = stream[newToOld[i]];
    stream = std::move(permuted);
}

// meshoptimizer numbers vertices in order of first use and marks unused ones ~0u; those are
// appended after the used ones, so every vertex keeps a slot. Returns new vertex to old.
std::vector<std::uint32_t> OptimizeVertexFetch(MeshData& mesh) {
    const std::uint32_t vertexCount = mesh.VertexCount();
    std::vector<std::uint32_t> oldToNew(vertexCount);
    std::uint32_t used = static_cast<std::uint32_t>(meshopt_optimizeVertexFetchRemap(
        oldToNew.data(), mesh.indices.data(), mesh.indices.size(), vertexCount));
    for (std::uint32_t& target : oldToNew)
        if (target == ~0u)
            target = used++;
    std::vector<std::uint32_t> newToOld(vertexCount);
    for (std::uint32_t old = 0; old < vertexCount; ++old)
        newToOld[oldToNew[old]] = old;
    for (std::uint32_t& index : mesh.indices)
        index = oldToNew[index];
    // Every per-vertex stream is permuted the same way; PermuteStream leaves empty streams, such
    // as absent colours, empty.
    PermuteStream(mesh.positions, newToOld);
    PermuteStream(mesh.blendWeights, newToOld);
    PermuteStream(mesh.normals, newToOld);
    PermuteStream(mesh.colors, newToOld);
    PermuteStream(mesh.texCoords, newToOld);
    PermuteStream(mesh.pointReps, newToOld);
    return newToOld;
}

} // namespace

MeshResult<OptimizeRemap> Optimize(MeshData& mesh, OptimizeLevel level) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    OptimizeRemap remap;
    remap.faceRemap = internal::SortByAttribute(mesh);
    if (level == OptimizeLevel::VertexCache) {
        OptimizeVertexCache(mesh, remap.faceRemap);
        remap.vertexRemap = OptimizeVertexFetch(mesh);
        // Rebuilt because renumbering vertices changes each range's vertexStart and vertexCount;
        // face ranges are unchanged.
        mesh.attributeTable = internal::BuildAttributeTable(mesh);
    } else {
        // Any other level only sorts faces, so the vertex remap is the identity.
        remap.vertexRemap.resize(mesh.positions.size());
        std::iota(remap.vertexRemap.begin(), remap.vertexRemap.end(), 0u);
    }
    return remap;
}

} // namespace morvane::mesh
