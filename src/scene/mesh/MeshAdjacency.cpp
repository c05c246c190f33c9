/*
 * Finds, for every face edge, the other face that shares the same two points, and stores it as the
 * mesh's adjacency. BuildAdjacency maps vertices to points through pointReps when there are any,
 * counting-sorts the edges by their lower point, and then pairs matching edges inside each bucket.
 * GenerateAdjacency validates the mesh before running it.
 */
#include "scene/mesh/MeshAdjacency.h"

#include "scene/mesh/MeshInternal.h"
#include "scene/xfile/XLargeBuffer.h"

namespace morvane::mesh {

namespace internal {

// Entry face * 3 + k is the edge from corner k to the next corner (corner 2 wraps to 0), or
// NoNeighbour. An edge pairs with at most one other edge; when three or more faces share an edge,
// they pair off two by two in bucket order.
std::vector<std::uint32_t> BuildAdjacency(const MeshData& mesh) {
    const std::uint32_t faceCount = mesh.FaceCount();
    const std::uint32_t vertexCount = mesh.VertexCount();
    std::vector<std::uint32_t> adjacency;
    xfile::AssignLarge(adjacency, std::size_t{faceCount} * 3, NoNeighbour);

    // Edges bucketed by their lower point (a counting sort), so that partners meet in small buckets
    // without a hash map.
    struct EdgeEntry {
        std::uint32_t upperPoint;
        std::uint32_t faceEdge; // face * 3 + edge
    };
    const std::uint32_t* indices = mesh.indices.data();
    // Vertices that share a point rep are treated as one point, so faces split at a seam still
    // count as neighbours.
    const std::uint32_t* reps = mesh.pointReps.empty() ? nullptr : mesh.pointReps.data();
    auto facePoints = [&](std::uint32_t face, std::uint32_t(&points)[3]) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t vertex = indices[std::size_t{face} * 3 + k];
            points[k] = reps ? reps[vertex] : vertex;
        }
    };
    // First the start of each point's bucket; the fill then moves each to the end of its bucket, which is
    // where the next point's bucket starts.
    std::vector<std::uint32_t> bucketBound;
    // Counts go to slot lower + 1, so the prefix sum gives each bucket's start. For example, lower
    // points 0, 0 and 2 give counts [0, 2, 0, 1] and starts [0, 2, 2, 3].
    xfile::AssignLarge(bucketBound, std::size_t{vertexCount} + 1, 0u);
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        std::uint32_t points[3];
        facePoints(face, points);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = points[k], b = points[k == 2 ? 0 : k + 1];
            // An edge whose two ends are the same point has no partner and gets no entry.
            if (a != b)
                ++bucketBound[(a < b ? a : b) + 1];
        }
    }
    for (std::uint32_t point = 0; point < vertexCount; ++point)
        bucketBound[point + 1] += bucketBound[point];
    std::vector<EdgeEntry> entries;
    xfile::ResizeLarge(entries, bucketBound[vertexCount]);
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        std::uint32_t points[3];
        facePoints(face, points);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t a = points[k], b = points[k == 2 ? 0 : k + 1];
            if (a != b)
                entries[bucketBound[a < b ? a : b]++] = {a < b ? b : a, face * 3 + k};
        }
    }

    std::uint32_t begin = 0;
    for (std::uint32_t point = 0; point < vertexCount; ++point) {
        // After the fill, bucketBound[point] is this bucket's end; begin carries the previous
        // bucket's end forward.
        const std::uint32_t end = bucketBound[point];
        for (std::uint32_t i = begin; i < end; ++i) {
            const EdgeEntry& first = entries[i];
            if (adjacency[first.faceEdge] != NoNeighbour)
                continue;
            for (std::uint32_t j = i + 1; j < end; ++j) {
                const EdgeEntry& second = entries[j];
                // Skips edges to another upper point, edges already paired, and an edge of the
                // same face, which a face with a repeated point can produce.
                if (second.upperPoint != first.upperPoint || adjacency[second.faceEdge] != NoNeighbour ||
                    second.faceEdge / 3 == first.faceEdge / 3)
                    continue;
                // Links both sides and stops at the first match, so each edge gets at most one
                // neighbour.
                adjacency[first.faceEdge] = second.faceEdge / 3;
                adjacency[second.faceEdge] = first.faceEdge / 3;
                break;
            }
        }
        begin = end;
    }
    return adjacency;
}

} // namespace internal

// On a validation error the existing adjacency is left untouched.
MeshStatus GenerateAdjacency(MeshData& mesh) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    mesh.adjacency = internal::BuildAdjacency(mesh);
    return Success();
}

} // namespace morvane::mesh
