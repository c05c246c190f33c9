// What a scene mesh's own operations do to the geometry it holds: vertex edits, a new vertex format,
// optimising, bounds, Destroy, and wrapping a platform mesh in place of a loaded one.
#include "SceneFixtures.h"

#include "device/D3DConstants.h"
#include "device/TextureCache.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/SceneError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace morvane {
namespace {

using namespace d3d;
using fixtures::Header;
using fixtures::QuadMesh;

class SceneMesh : public ::testing::Test {
protected:
    // LoadSkinned is global and one test sets it, so it is reset after each test to keep later
    // loads unskinned.
    void TearDown() override { LoadSkinned = false; }
    // The fixture quad: corners (+-1, +-1, 0), normals (0, 0, -1), texture coordinates; format 0x112.
    std::shared_ptr<CD3DMesh> LoadQuad() {
        auto mesh = std::make_shared<CD3DMesh>();
        // EXPECT rather than ASSERT, since this helper returns a value; a failed load still hands
        // back the mesh.
        EXPECT_TRUE(
            mesh->InitFromFile(nullptr, folder_.Write("quad.x", std::string(Header) + QuadMesh("Quad"))));
        return mesh;
    }
    fixtures::FixtureFolder folder_;
};

TEST_F(SceneMesh, VertexEditsChangeOnlyMeshesOfTheirOwnFormat) {
    struct Case {
        const char* name;
        std::function<void(CD3DMesh&)> edit;
        Vector3 position0, normal0; // vertex 0 afterwards, in format 0x112
    };
    // Worked: FlipNormals keeps position (-1,-1,0) and turns normal (0,0,-1) into (0,0,1);
    // Translate(1,2,3) moves (-1,-1,0) to (0,1,3) and leaves the normal.
    const Case cases[] = {
        {"FlipNormals", [](CD3DMesh& m) { m.FlipNormals(); }, {-1, -1, 0}, {0, 0, 1}},
        {"Translate", [](CD3DMesh& m) { m.Translate(1, 2, 3); }, {0, 1, 3}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto quad = LoadQuad();
        // The edits act only on format 0x112, so the loaded quad must be in it first.
        ASSERT_EQ(quad->mesh->GetFVF(), MeshVertexFormat);
        c.edit(*quad);
        EXPECT_EQ(quad->mesh->Data().positions[0], c.position0);
        EXPECT_EQ(quad->mesh->Data().normals[3], c.normal0);

        // Position and normal without texture coordinates: the same edit changes nothing.
        const auto plain = LoadQuad();
        // Converts to a format without texture coordinates; after this the same edit must leave
        // positions and normals as they were.
        plain->SetFVF(nullptr, D3DFVF_XYZ | D3DFVF_NORMAL);
        const mesh::MeshData before = plain->mesh->Data();
        c.edit(*plain);
        EXPECT_EQ(plain->mesh->Data().positions, before.positions);
        EXPECT_EQ(plain->mesh->Data().normals, before.normals);

        CD3DMesh empty;
        // A mesh with no geometry throws instead of doing nothing.
        EXPECT_THROW(c.edit(empty), SceneError);
    }
}

TEST_F(SceneMesh, SetFvfReplacesTheMeshByACopyInTheNewFormat) {
    const auto quad = LoadQuad();
    const auto original = quad->mesh;
    quad->SetFVF(nullptr, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    ASSERT_NE(quad->mesh, original);
    EXPECT_EQ(original->GetFVF(), MeshVertexFormat); // a frame still holding the old one keeps it whole
    EXPECT_EQ(quad->mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    EXPECT_EQ(quad->mesh->Data().positions, original->Data().positions);
    EXPECT_EQ(quad->mesh->Data().normals, original->Data().normals);
    EXPECT_TRUE(quad->mesh->Data().texCoords.empty());
    // The new format drops texture coordinates and adds one colour per vertex: four vertices, four
    // colours.
    EXPECT_EQ(quad->mesh->Data().colors.size(), 4u);

    CD3DMesh empty;
    // With no geometry there is nothing to copy; the call succeeds and mesh stays null.
    EXPECT_NO_THROW(empty.SetFVF(nullptr, MeshVertexFormat));
    EXPECT_EQ(empty.mesh, nullptr);
}

TEST_F(SceneMesh, OptimizeReplacesAValidMeshKeepsABrokenOneAndNeedsAdjacency) {
    const auto quad = LoadQuad();
    const auto adjacency = quad->Adjacency();
    auto original = quad->mesh;
    quad->Optimize();
    // A valid mesh is replaced by a new object, still with the quad's two triangles.
    ASSERT_NE(quad->mesh, original);
    EXPECT_EQ(quad->mesh->GetNumFaces(), 2u);
    EXPECT_EQ(quad->Adjacency(), adjacency); // the stored adjacency is not updated

    // A face naming a vertex the mesh does not have: nothing results, and the mesh stays.
    quad->mesh->LockData().indices[0] = 99;
    original = quad->mesh;
    EXPECT_NO_THROW(quad->Optimize());
    EXPECT_EQ(quad->mesh, original);

    // A wrapped mesh has no adjacency, even when the wrapper had loaded one before.
    const auto wrapper = LoadQuad();
    // Wrapping clears the adjacency loaded before, and Optimize throws without one.
    wrapper->InitFromD3DXMesh(LoadQuad()->mesh);
    EXPECT_TRUE(wrapper->Adjacency().empty());
    EXPECT_THROW(wrapper->Optimize(), SceneError);
    CD3DMesh empty;
    EXPECT_THROW(empty.Optimize(), SceneError);
}

TEST_F(SceneMesh, BoundingVolumesAreTheSphereOfThePositions) {
    const auto quad = LoadQuad();
    EXPECT_FALSE(quad->bHasSphere);
    // Worked: the corners' x runs -1..1, and after the move 2..4, so the centre is (3,0,0) and the
    // radius reaches corner (4,1,0): sqrt(1 + 1) = sqrt(2).
    quad->Translate(3, 0, 0);
    quad->ComputeBoundingVolumes();
    EXPECT_TRUE(quad->bHasSphere);
    EXPECT_NEAR(quad->SphereCenter().x, 3, 1e-5f);
    EXPECT_NEAR(quad->SphereCenter().y, 0, 1e-5f);
    EXPECT_NEAR(quad->SphereRadius, std::sqrt(2.0f), 1e-5f);
    Vector3 minimum, maximum;
    quad->GetLocalBox(minimum, maximum);
    EXPECT_EQ(minimum, (Vector3{2, -1, 0}));
    EXPECT_EQ(maximum, (Vector3{4, 1, 0}));

    CD3DMesh empty;
    EXPECT_THROW(empty.ComputeBoundingVolumes(), SceneError);
    // A failed computation leaves bHasSphere false.
    EXPECT_FALSE(empty.bHasSphere);
}

TEST_F(SceneMesh, DestroyEmptiesTheListsAndKeepsNameOverrideAndSphere) {
    const auto quad = LoadQuad();
    quad->ObjectName = "kept";
    Material8 glass;
    glass.Diffuse = {0, 0, 1, 0.5f};
    quad->SetMaterialOverride(glass);
    quad->ComputeBoundingVolumes();
    quad->bUseMaterials = false;

    quad->Destroy();
    EXPECT_EQ(quad->mesh, nullptr);
    EXPECT_EQ(quad->skinmesh, nullptr);
    EXPECT_EQ(quad->GetMaterialCount(), 0);
    EXPECT_TRUE(quad->GetTextureNames().empty());
    EXPECT_THROW(quad->GetMaterial(0), SceneError);
    // Destroy sets bUseMaterials back to true even though it was false before.
    EXPECT_TRUE(quad->bUseMaterials);
    EXPECT_EQ(quad->ObjectName, "kept");
    EXPECT_TRUE(quad->bUseMaterialOverride);
    Material8 held;
    quad->GetMaterialOverride(held);
    EXPECT_EQ(held, glass);
    EXPECT_TRUE(quad->bHasSphere);
    EXPECT_NEAR(quad->SphereRadius, std::sqrt(2.0f), 1e-5f);

    // Refilled afterwards like a new mesh.
    quad->SetMaterialCount(1);
    quad->SetMaterial(0, glass);
    EXPECT_EQ(quad->GetMaterial(0), glass);
}

TEST_F(SceneMesh, WrappingAPlatformMeshDropsTheSkinOfTheMeshBefore) {
    // Makes the load keep skin data; TearDown resets the flag.
    LoadSkinned = true;
    auto root = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(root->InitFromFile(nullptr, std::string(MORVANE_TEST_DATA_DIR) + "/mesh/skinned.x", nullptr,
                                   nullptr));
    const auto strip = root->FindChildObject("Strip").mesh;
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->bSkinned);
    ASSERT_GT(strip->GetBoneCount(), 0);

    // Wrapping drops the skin, bones, texture names and adjacency, and leaves one material entry
    // with bUseMaterials false.
    strip->InitFromD3DXMesh(LoadQuad()->mesh);
    EXPECT_FALSE(strip->bSkinned);
    EXPECT_EQ(strip->skinmesh, nullptr);
    EXPECT_EQ(strip->GetBoneCount(), 0);
    EXPECT_TRUE(strip->GetBoneNames().empty());
    EXPECT_TRUE(strip->GetBoneOffsets().empty());
    EXPECT_TRUE(strip->GetBoneCombinations().empty());
    EXPECT_TRUE(strip->GetTextureNames().empty());
    EXPECT_TRUE(strip->Adjacency().empty());
    EXPECT_EQ(strip->GetMaterialCount(), 1);
    EXPECT_FALSE(strip->bUseMaterials);
}

} // namespace
} // namespace morvane
