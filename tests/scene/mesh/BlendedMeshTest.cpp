/*
 * Tests loading a skinned mesh from an .x object and converting it to a blended mesh. LoadStrip
 * supplies the fixture's strip, whose bones and split vertices are checked first.
 * ConvertToBlendedMesh then groups faces into bone combinations, one per set of bones and
 * material, with faces and vertices packed by combination. EffectiveWeights rebuilds each vertex's
 * per-bone weights from the stored slots, so the tests can check normalisation and the
 * four-heaviest cap. Hand-built influences exercise a face that touches six bones and a mesh with
 * no bones.
 */
#include "MeshTestSupport.h"

#include "device/D3DConstants.h"
#include "scene/mesh/BlendedMesh.h"
#include "scene/mesh/MeshAdjacency.h"
#include "scene/mesh/MeshFromXof.h"
#include "scene/mesh/SkinMeshFromXof.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

namespace morvane::mesh {
namespace {

using test::ObjectNamed;
using test::ReadFixture;
using ::testing::ElementsAre;

// Indexes into the loaded bone list, which keeps file order.
constexpr std::uint32_t Hip = 0, Knee = 1, Ankle = 2;

// Returns an empty mesh after a non-fatal failure, because ASSERT macros cannot be used in a
// function that returns a value.
SkinnedMesh LoadStrip() {
    const xfile::XFile file = ReadFixture("skinned.x");
    auto skinned = LoadSkinMeshFromXof(ObjectNamed(file, "Strip"));
    if (!skinned) {
        ADD_FAILURE() << skinned.Error().message;
        return {};
    }
    return std::move(*skinned);
}

// What a vertex of a combination ends up with: the stored weights of slots 0..m-2 and 1 minus their
// sum for slot m-1, by bone.
std::map<std::uint32_t, float> EffectiveWeights(const BlendedMesh& blended,
                                                const BoneCombination& combination, std::uint32_t vertex) {
    // Slots 0 to m-2 hold stored weights and slot m-1 implies the remainder. With two slots and
    // Knee in slot 0 storing 0.75, Ankle in slot 1 gets 1 - 0.75 = 0.25.
    std::map<std::uint32_t, float> weights;
    const std::uint32_t slots = blended.maxFaceInfluences;
    float stored = 0;
    for (std::uint32_t j = 0; j + 1 < slots; ++j) {
        const float weight = blended.mesh.blendWeights[vertex][j];
        stored += weight;
        // A slot that names no bone must store zero, or the remainder given to the last slot would
        // be wrong.
        if (combination.boneIds[j] != NoBone)
            weights[combination.boneIds[j]] += weight;
        else
            EXPECT_EQ(weight, 0) << "weight on an unused slot";
    }
    if (combination.boneIds[slots - 1] != NoBone)
        weights[combination.boneIds[slots - 1]] += 1 - stored;
    return weights;
}

// Knee's offset is a translation by (-1, 0, 0). Its list names the split copies 8 and 9 right
// after 4 and 5, with the same weight of 0.3, so splitting a vertex copies its influences.
TEST(SkinMeshFromXof, BonesInFileOrderWithInfluencesOnSplitVertices) {
    const SkinnedMesh skinned = LoadStrip();
    // The last square's normal splits the positions at x = 2 (4 and 5) into vertices 8 and 9.
    ASSERT_EQ(skinned.mesh.VertexCount(), 10u);
    EXPECT_EQ(skinned.mesh.positions[8], skinned.mesh.positions[4]);
    ASSERT_EQ(skinned.bones.size(), 3u);
    EXPECT_EQ(skinned.bones[Hip].name, "Hip");
    EXPECT_EQ(skinned.bones[Knee].name, "Knee");
    EXPECT_EQ(skinned.bones[Ankle].name, "Ankle");
    EXPECT_EQ(skinned.bones[Knee].offset, MatrixTranslation(-1, 0, 0));
    EXPECT_THAT(skinned.bones[Knee].vertices, ElementsAre(2, 3, 4, 8, 5, 9));
    EXPECT_THAT(skinned.bones[Knee].weights, ElementsAre(1.0f, 1.0f, 0.3f, 0.3f, 0.3f, 0.3f));
    EXPECT_THAT(skinned.bones[Ankle].vertices, ElementsAre(4, 8, 5, 9, 6, 7));

    const VertexInfluences influences = BuildVertexInfluences(skinned);
    EXPECT_EQ(MaxVertexInfluences(influences), 2u);
    EXPECT_EQ(MaxFaceInfluences(skinned.mesh, influences), 2u);

    // The plain load of the same object is the same mesh.
    const xfile::XFile file = ReadFixture("skinned.x");
    // Loading the same object without skin data gives the same indices and positions, so skinning
    // does not alter geometry.
    auto plain = LoadMeshFromXof(ObjectNamed(file, "Strip"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->indices, skinned.mesh.indices);
    EXPECT_EQ(plain->positions, skinned.mesh.positions);
}

// Each combination holds its material, face start and count, vertex start and count, and four bone
// slots. Faces are then tagged by combination index rather than material, and attribute table
// entry c describes combination c.
TEST(BlendedMesh, StripGivesOneCombinationPerBonePairAndMaterial) {
    const SkinnedMesh skinned = LoadStrip();
    auto blended = ConvertToBlendedMesh(skinned);
    ASSERT_TRUE(blended) << blended.Error().message;

    EXPECT_EQ(blended->maxFaceInfluences, 2u);
    EXPECT_EQ(blended->mesh.vertexFormat, d3d::D3DFVF_XYZB1 | d3d::D3DFVF_NORMAL);
    // Material 0: the first square (Hip, Knee) and the second (Knee, Ankle) cannot share two slots;
    // material 1: the last square.
    EXPECT_THAT(blended->combinations,
                ElementsAre(BoneCombination{0, 0, 2, 0, 4, {Hip, Knee, NoBone, NoBone}},
                            BoneCombination{0, 2, 2, 4, 4, {Knee, Ankle, NoBone, NoBone}},
                            BoneCombination{1, 4, 2, 8, 4, {Knee, Ankle, NoBone, NoBone}}));
    EXPECT_THAT(blended->mesh.attributes, ElementsAre(0, 0, 1, 1, 2, 2));
    ASSERT_EQ(blended->mesh.attributeTable.size(), 3u);
    for (std::uint32_t c = 0; c < 3; ++c) {
        const BoneCombination& combination = blended->combinations[c];
        EXPECT_EQ(blended->mesh.attributeTable[c],
                  (AttributeRange{c, combination.faceStart, combination.faceCount, combination.vertexStart,
                                  combination.vertexCount}));
    }
    // Materials carry over unchanged, since each combination names the material it draws with.
    EXPECT_EQ(blended->mesh.materials, skinned.mesh.materials);

    // Each material draws the same triangles as before.
    for (std::uint32_t material : {0u, 1u}) {
        std::vector<test::Triangle> drawn;
        for (std::uint32_t c = 0; c < 3; ++c)
            if (blended->combinations[c].attributeId == material) {
                auto part = test::TrianglesOfAttribute(blended->mesh, c);
                drawn.insert(drawn.end(), part.begin(), part.end());
            }
        test::SortTriangles(drawn);
        EXPECT_EQ(drawn, test::TrianglesOfAttribute(skinned.mesh, material));
    }

    // The stored adjacency must equal adjacency rebuilt from the blended mesh's own indices.
    MeshData regenerated = blended->mesh;
    ASSERT_TRUE(GenerateAdjacency(regenerated));
    EXPECT_EQ(blended->mesh.adjacency, regenerated.adjacency);
}

TEST(BlendedMesh, WeightsAreNormalisedPerVertexAndSumToOne) {
    auto blended = ConvertToBlendedMesh(LoadStrip());
    ASSERT_TRUE(blended);
    // By the vertex's x: the file's weights over the bones that touch it, normalised.
    const std::map<float, std::map<std::uint32_t, float>> expected = {
        {0.0f, {{Hip, 1.0f}}},
        {1.0f, {{Knee, 1.0f}}},
        {2.0f, {{Knee, 0.75f}, {Ankle, 0.25f}}},
        {3.0f, {{Ankle, 1.0f}}},
    };
    for (const BoneCombination& combination : blended->combinations)
        for (std::uint32_t v = combination.vertexStart; v < combination.vertexStart + combination.vertexCount;
             ++v) {
            SCOPED_TRACE(v);
            const std::map<std::uint32_t, float> weights = EffectiveWeights(*blended, combination, v);
            float sum = 0;
            for (const auto& [bone, weight] : weights) {
                sum += weight;
                const auto& wanted = expected.at(blended->mesh.positions[v].x);
                // A bone in the combination that does not touch this vertex must come out at zero.
                const float expectedWeight = wanted.count(bone) ? wanted.at(bone) : 0.0f;
                EXPECT_NEAR(weight, expectedWeight, 1e-6f) << "bone " << bone;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-6f);
        }
}

TEST(BlendedMesh, FaceTouchedBySixBonesKeepsTheFourHeaviest) {
    SkinnedMesh skinned;
    skinned.mesh = test::LoadFixtureMesh("quad.x", "Quad"); // triangles (0, 1, 2) and (0, 2, 3)
    // Pairs of vertex and weight, assigned to the bones in the next array: bone 0 gets vertex 0
    // and vertex 3. Triangle (0, 1, 2) therefore touches bones 0 to 5.
    const std::array<std::pair<std::uint32_t, float>, 7> influences = {
        {{0, 0.5f}, {0, 0.5f}, {1, 0.4f}, {1, 0.6f}, {2, 0.9f}, {2, 0.1f}, {3, 1.0f}}};
    const std::array<std::uint32_t, 7> bones = {0, 1, 2, 3, 4, 5, 0};
    skinned.bones.resize(6);
    for (std::size_t i = 0; i < influences.size(); ++i) {
        skinned.bones[bones[i]].vertices.push_back(influences[i].first);
        skinned.bones[bones[i]].weights.push_back(influences[i].second);
    }
    EXPECT_EQ(MaxFaceInfluences(skinned.mesh, BuildVertexInfluences(skinned)), 6u);

    auto blended = ConvertToBlendedMesh(skinned);
    ASSERT_TRUE(blended);
    EXPECT_EQ(blended->maxFaceInfluences, 4u);
    // Capped at four bones, three weights are stored and the fourth is implied.
    EXPECT_EQ(blended->mesh.vertexFormat & d3d::D3DFVF_POSITION_MASK, d3d::D3DFVF_XYZB3);
    // Sums over the first triangle: bone 4 0.9, bone 3 0.6, bones 0 and 1 0.5, bone 2 0.4, bone 5 0.1.
    // The second triangle's bones 0, 1, 4, 5 do not fit beside them: a combination of its own.
    ASSERT_EQ(blended->combinations.size(), 2u);
    EXPECT_THAT(blended->combinations[1].boneIds, ElementsAre(0, 1, 4, 5));
    const BoneCombination& combination = blended->combinations[0];
    EXPECT_THAT(combination.boneIds, ElementsAre(0, 1, 3, 4));
    // Vertex 1 loses bone 2 and follows bone 3 alone.
    const std::uint32_t copyOfVertex1 = blended->mesh.indices[1];
    const auto weights = EffectiveWeights(*blended, combination, copyOfVertex1);
    EXPECT_NEAR(weights.at(3), 1.0f, 1e-6f);
    // Bone 1 is in the combination but does not touch this vertex, so its weight is zero.
    EXPECT_NEAR(weights.at(1), 0.0f, 1e-6f);
}

// A mesh with no bones cannot be blended and fails as an invalid call.
TEST(BlendedMesh, MeshWithoutBonesIsRefused) {
    SkinnedMesh skinned;
    skinned.mesh = test::LoadFixtureMesh("quad.x", "Quad");
    auto blended = ConvertToBlendedMesh(skinned);
    ASSERT_FALSE(blended);
    EXPECT_EQ(blended.Error().kind, MeshErrorKind::InvalidCall);
}

} // namespace
} // namespace morvane::mesh
