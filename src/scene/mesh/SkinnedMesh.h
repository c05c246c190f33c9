#pragma once

#include "device/D3DMath.h"
#include "scene/mesh/MeshData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::mesh {

struct Bone {
    // The frame whose combined matrix moves this bone.
    std::string name;
    // From mesh space into the bone's space at rest: a vertex follows (offset x bone frame's matrix).
    Matrix4 offset;
    // Influences on the mesh's vertices (after splitting), in file order.
    std::vector<std::uint32_t> vertices;
    std::vector<float> weights;
};

// A mesh with its bones, as the platform's skinned mesh holds it before conversion.
struct SkinnedMesh {
    MeshData mesh;
    std::vector<Bone> bones;
};

struct BoneWeight {
    std::uint32_t bone = 0;
    float weight = 0;
};

// The influences by vertex: those of vertex v are entries[start[v]] .. entries[start[v + 1] - 1], one
// per bone (weights a file lists twice for one bone and vertex are added), in ascending bone order;
// zero weights are left out.
struct VertexInfluences {
    std::vector<std::uint32_t> start;
    std::vector<BoneWeight> entries;
};

// Checks the mesh, and that every bone's vertices name vertices and match its weights in count.
std::optional<MeshError> ValidateSkinnedMesh(const SkinnedMesh& skinned);
// Needs a skinned mesh that passed ValidateSkinnedMesh.
VertexInfluences BuildVertexInfluences(const SkinnedMesh& skinned);
// The most bones on one vertex, and on the three vertices of one face together.
std::uint32_t MaxVertexInfluences(const VertexInfluences& influences);
std::uint32_t MaxFaceInfluences(const MeshData& mesh, const VertexInfluences& influences);

} // namespace morvane::mesh
