#pragma once
// The conversion of a skinned mesh into a mesh drawn with vertex blending, as the platform's
// ConvertToBlendedMesh gives it: faces grouped into bone combinations of at most four bones, each drawn
// as one subset with the combination's bones in world-matrix slots 0..3.
//
// Behaviour and limitations
// - m = the most bones any face uses, at most 4. A face touched by more bones keeps the 4 with the
//   largest summed weight over its three vertices (equal sums: the lower bone number).
// - Vertex format: D3DFVF_XYZ (m = 1) or D3DFVF_XYZB1..B3 (m = 2..4) holding m - 1 weights, the rest
//   of the source format unchanged. Weight j belongs to slot j; slot m - 1 takes 1 minus their sum.
// - Each vertex's weights are its influences by the combination's bones, normalised to sum to 1. A
//   vertex none of them moves follows slot 0 alone.
// - Faces of one material are packed into as few combinations as first fit allows, in face order;
//   combinations come in material order. Each combination has its own copy of the vertices it uses, as
//   the same vertex may need other weights under other slots, so vertex ranges never overlap.
// - Subset i of the result (attribute id i) is combination i; materials are those of the source, chosen
//   by the combination's attributeId. Adjacency follows the faces to their new numbers.

#include "scene/mesh/MeshData.h"
#include "scene/mesh/SkinnedMesh.h"

#include <array>
#include <cstdint>
#include <vector>

namespace morvane::mesh {

inline constexpr std::uint32_t NoBone = 0xFFFFFFFF;
inline constexpr std::uint32_t MaxBlendBones = 4;

struct BoneCombination {
    std::uint32_t attributeId = 0; // material
    std::uint32_t faceStart = 0;
    std::uint32_t faceCount = 0;
    std::uint32_t vertexStart = 0;
    std::uint32_t vertexCount = 0;
    // Bone of world-matrix slot j, NoBone where the slot is unused; only the first maxFaceInfluences count.
    std::array<std::uint32_t, MaxBlendBones> boneIds{NoBone, NoBone, NoBone, NoBone};
    friend bool operator==(const BoneCombination&, const BoneCombination&) = default;
};

struct BlendedMesh {
    MeshData mesh;
    std::vector<BoneCombination> combinations;
    // m above: the world-matrix slots in use; the vertex blend render state is m - 1.
    std::uint32_t maxFaceInfluences = 0;
};

// Fails for a mesh without bones (the original mesh is drawn then) and for an invalid skinned mesh.
MeshResult<BlendedMesh> ConvertToBlendedMesh(const SkinnedMesh& skinned);

} // namespace morvane::mesh
