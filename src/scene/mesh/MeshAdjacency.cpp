#include "scene/mesh/MeshAdjacency.h"

#include "scene/mesh/MeshInternal.h"

namespace morvane::mesh {

namespace internal {

std::vector<std::uint32_t> BuildAdjacency(const MeshData& mesh) {
    const std::uint32_t faceCount = mesh.FaceCount();
    const std::uint32_t vertexCount = mesh.VertexCount();
    std::vector<std::uint32_t> adjacency(std::size_t{faceCount} * 3, NoNeighbour);

    // Edges bucketed by their lower point (a counting sort), so that partners meet in small buckets
    // without a hash map.
    struct EdgeEntry {
        std::uint32_t upperPoint;
        std::uint32_t faceEdge; // face * 3 + edge
    };
    std::vector<std::uint32_t> bucketStart(std::size_t{vertexCount} + 1, 0);
    auto edgePoints = [&](std::uint32_t faceEdge, std::uint32_t& lower, std::uint32_t& upper) {
        const std::uint32_t face = faceEdge / 3, corner = faceEdge % 3;
        const std::uint32_t a = PointRep(mesh, mesh.indices[face * 3 + corner]);
        const std::uint32_t b = PointRep(mesh, mesh.indices[face * 3 + (corner + 1) % 3]);
        lower = a < b ? a : b;
        upper = a < b ? b : a;
        return a != b;
    };
    const std::uint32_t edgeCount = faceCount * 3;
    for (std::uint32_t faceEdge = 0; faceEdge < edgeCount; ++faceEdge) {
        std::uint32_t lower, upper;
        if (edgePoints(faceEdge, lower, upper))
            ++bucketStart[lower + 1];
    }
    for (std::uint32_t point = 0; point < vertexCount; ++point)
        bucketStart[point + 1] += bucketStart[point];
    std::vector<EdgeEntry> entries(bucketStart[vertexCount]);
    std::vector<std::uint32_t> fill(bucketStart.begin(), bucketStart.end() - 1);
    for (std::uint32_t faceEdge = 0; faceEdge < edgeCount; ++faceEdge) {
        std::uint32_t lower, upper;
        if (edgePoints(faceEdge, lower, upper))
            entries[fill[lower]++] = {upper, faceEdge};
    }

    for (std::uint32_t point = 0; point < vertexCount; ++point) {
        const std::uint32_t end = bucketStart[point + 1];
        for (std::uint32_t i = bucketStart[point]; i < end; ++i) {
            const EdgeEntry& first = entries[i];
            if (adjacency[first.faceEdge] != NoNeighbour)
                continue;
            for (std::uint32_t j = i + 1; j < end; ++j) {
                const EdgeEntry& second = entries[j];
                if (second.upperPoint != first.upperPoint || adjacency[second.faceEdge] != NoNeighbour ||
                    second.faceEdge / 3 == first.faceEdge / 3)
                    continue;
                adjacency[first.faceEdge] = second.faceEdge / 3;
                adjacency[second.faceEdge] = first.faceEdge / 3;
                break;
            }
        }
    }
    return adjacency;
}

} // namespace internal

MeshStatus GenerateAdjacency(MeshData& mesh) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    mesh.adjacency = internal::BuildAdjacency(mesh);
    return Success();
}

} // namespace morvane::mesh
