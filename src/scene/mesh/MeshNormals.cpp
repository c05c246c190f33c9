/*
 * Builds area-weighted smooth vertex normals, shared between the vertices of one point through
 * PointRep, and exposes them as the checked ComputeNormals.
 */
#include "scene/mesh/MeshNormals.h"

#include "scene/mesh/MeshInternal.h"
#include "scene/xfile/XLargeBuffer.h"

namespace morvane::mesh {

namespace internal {

void BuildSmoothNormals(MeshData& mesh) {
    const std::uint32_t vertexCount = mesh.VertexCount();
    // Sums are indexed by point representative, so only representative slots collect anything; the
    // others stay zero and are never read.
    std::vector<Vector3> sums;
    xfile::ResizeLarge(sums, vertexCount);
    const std::uint32_t faceCount = mesh.FaceCount();
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        const std::uint32_t* corner = &mesh.indices[std::size_t{face} * 3];
        const Vector3 p0 = mesh.positions[corner[0]];
        const Vector3 p1 = mesh.positions[corner[1]];
        const Vector3 p2 = mesh.positions[corner[2]];
        // The cross product's length is twice the area: the weighting comes for free. Its direction
        // faces the viewer for a clockwise triangle, the front side.
        const Vector3 faceNormal = Vec3Cross(Vec3Subtract(p1, p0), Vec3Subtract(p2, p0));
        for (int k = 0; k < 3; ++k) {
            Vector3& sum = sums[PointRep(mesh, corner[k])];
            sum.x += faceNormal.x;
            sum.y += faceNormal.y;
            sum.z += faceNormal.z;
        }
    }
    // Every entry is overwritten below, so normals the mesh already held are replaced, not
    // blended.
    xfile::ResizeLarge(mesh.normals, vertexCount);
    for (std::uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        mesh.normals[vertex] = Vec3Normalize(sums[PointRep(mesh, vertex)]);
}

} // namespace internal

MeshStatus ComputeNormals(MeshData& mesh) {
    if (auto error = ValidateMesh(mesh))
        return *std::move(error);
    // Validation comes first because BuildSmoothNormals indexes positions and pointReps without
    // bounds checks.
    if (!HasNormal(mesh.vertexFormat))
        return MeshError{MeshErrorKind::InvalidCall,
                         "vertex format " + VertexFormatText(mesh.vertexFormat) + " holds no normals"};
    internal::BuildSmoothNormals(mesh);
    return Success();
}

} // namespace morvane::mesh
