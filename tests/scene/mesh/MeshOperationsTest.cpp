/*
 * Tests operations on loaded MeshData: optimisation by vertex cache and by attribute sort with
 * their face and vertex remaps, computed normals, bounding box and sphere, ray intersection,
 * reading, writing and cloning raw vertex bytes, and the validation each operation runs before it
 * reads. Meshes come from fixtures through the test support helpers. Tables of rays and of
 * hand-broken meshes run one fixture through several inputs and compare exact results and
 * messages.
 */
#include "MeshTestSupport.h"

#include "device/D3DConstants.h"
#include "scene/mesh/MeshAdjacency.h"
#include "scene/mesh/MeshBounds.h"
#include "scene/mesh/MeshIntersect.h"
#include "scene/mesh/MeshNormals.h"
#include "scene/mesh/MeshOptimize.h"
#include "scene/mesh/MeshVertexBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace morvane::mesh {
namespace {

using test::LoadFixtureMesh;
using test::TriangleOf;
using test::TrianglesOfAttribute;
using ::testing::ElementsAre;

// A tolerance of 1e-6 absorbs rounding from the square roots and divisions in the expected values.
void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// For each range, its faces must carry its attribute id and index only vertices inside its vertex
// window; faces covered by no range are not checked here.
void ExpectRangesCoverTheirFaces(const MeshData& mesh) {
    for (const AttributeRange& range : mesh.attributeTable)
        for (std::uint32_t face = range.faceStart; face < range.faceStart + range.faceCount; ++face) {
            EXPECT_EQ(mesh.attributes[face], range.attributeId);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(mesh.indices[face * 3 + k], range.vertexStart);
                EXPECT_LT(mesh.indices[face * 3 + k], range.vertexStart + range.vertexCount);
            }
        }
}

TEST(MeshOptimize, VertexCacheKeepsThePictureOfEverySubset) {
    for (const char* fixture : {"grid.x", "materials.x"}) {
        SCOPED_TRACE(fixture);
        const MeshData before =
            LoadFixtureMesh(fixture, fixture == std::string("grid.x") ? "Grid" : "TwoMaterials");
        MeshData after = before;
        // The remaps map new to old: faceRemap[new face] and vertexRemap[new vertex] give the
        // index before optimising, as the loops below use them.
        auto remap = Optimize(after, OptimizeLevel::VertexCache);
        ASSERT_TRUE(remap) << remap.Error().message;

        ASSERT_EQ(after.attributeTable.size(), 2u);
        EXPECT_EQ(after.attributeTable[0].attributeId, 0u);
        EXPECT_EQ(after.attributeTable[1].attributeId, 1u);
        ExpectRangesCoverTheirFaces(after);
        for (std::uint32_t attribute : {0u, 1u})
            EXPECT_EQ(TrianglesOfAttribute(after, attribute), TrianglesOfAttribute(before, attribute));

        ASSERT_EQ(remap->faceRemap.size(), before.FaceCount());
        for (std::uint32_t face = 0; face < after.FaceCount(); ++face) {
            EXPECT_EQ(TriangleOf(after, face), TriangleOf(before, remap->faceRemap[face]));
            EXPECT_EQ(after.attributes[face], before.attributes[remap->faceRemap[face]]);
        }
        ASSERT_EQ(remap->vertexRemap.size(), before.VertexCount());
        for (std::uint32_t vertex = 0; vertex < after.VertexCount(); ++vertex) {
            EXPECT_EQ(after.positions[vertex], before.positions[remap->vertexRemap[vertex]]);
            EXPECT_EQ(after.normals[vertex], before.normals[remap->vertexRemap[vertex]]);
        }
        // The carried adjacency is the one the new faces would get afresh.
        MeshData regenerated = after;
        // Generating adjacency afresh on the optimised mesh must give the adjacency the optimiser
        // carried through its reordering.
        ASSERT_TRUE(GenerateAdjacency(regenerated));
        EXPECT_EQ(after.adjacency, regenerated.adjacency);
    }
}

TEST(MeshOptimize, AttributeSortMovesFacesAndTheirAdjacency) {
    MeshData mesh = LoadFixtureMesh("normals_split.x", "Crease");
    // Swapping the attributes makes face 1 sort first, so faceRemap is (1, 0) while the vertices
    // keep their order.
    mesh.attributes = {1, 0};
    auto remap = Optimize(mesh, OptimizeLevel::AttributeSort);
    ASSERT_TRUE(remap);
    EXPECT_THAT(remap->faceRemap, ElementsAre(1, 0));
    EXPECT_THAT(remap->vertexRemap, ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_THAT(mesh.indices, ElementsAre(4, 5, 3, 0, 1, 2));
    // Old face 1's edges were (0, none, none); old face 0 is now face 1, so they become (1, none,
    // none). Old face 0's (none, none, 1) becomes (none, none, 0).
    EXPECT_THAT(mesh.adjacency, ElementsAre(1, NoNeighbour, NoNeighbour, NoNeighbour, NoNeighbour, 0));
    EXPECT_THAT(mesh.attributeTable,
                ElementsAre(AttributeRange{0, 0, 1, 3, 3}, AttributeRange{1, 1, 1, 0, 3}));
}

TEST(MeshNormals, CubeCornerGetsTheAreaWeightedMeanOfItsThreeFaces) {
    MeshData mesh = LoadFixtureMesh("cube_corner.x", "CubeCorner");
    const std::vector<Vector3> atLoad = mesh.normals;
    // Zeroed first, so the result cannot come from the normals already loaded.
    for (Vector3& normal : mesh.normals)
        normal = {};
    ASSERT_TRUE(ComputeNormals(mesh));

    // Equal-area faces weigh equally: the corner's three axis normals average to a vector whose
    // components are each 1 / sqrt(3) after normalising, and an edge's two faces give 1 / sqrt(2)
    // in two components.
    const float third = 1 / std::sqrt(3.0f), half = 1 / std::sqrt(2.0f);
    ExpectNear(mesh.normals[0], {-third, -third, -third}); // the corner: three faces of equal area
    ExpectNear(mesh.normals[1], {-half, 0, -half});        // an edge: two faces
    ExpectNear(mesh.normals[2], {0, 0, -1});               // touched by one face only
    EXPECT_EQ(mesh.normals, atLoad);                       // a file without normals gets exactly these
}

TEST(MeshNormals, FormatWithoutNormalsIsRefused) {
    MeshData mesh = LoadFixtureMesh("quad.x", "Quad");
    // With positions only, the format has no normal stream to compute into, so the call is refused
    // rather than adding one.
    mesh.vertexFormat = d3d::D3DFVF_XYZ;
    mesh.normals.clear();
    auto status = ComputeNormals(mesh);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error().kind, MeshErrorKind::InvalidCall);
    EXPECT_EQ(status.Error().message, "vertex format 0x2 holds no normals");
}

TEST(MeshBounds, SphereAndBoxOfTheCubeCorner) {
    const MeshData mesh = LoadFixtureMesh("cube_corner.x", "CubeCorner");
    auto box = ComputeBoundingBox(mesh.positions);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->minimum, (Vector3{0, 0, 0}));
    EXPECT_EQ(box->maximum, (Vector3{1, 1, 1}));
    // Centre at the mean of the seven positions; the farthest are (1, 1, 0) and its like.
    auto sphere = ComputeBoundingSphere(mesh.positions);
    ASSERT_TRUE(sphere);
    ExpectNear(sphere->center, {3.0f / 7, 3.0f / 7, 3.0f / 7});
    // Seven positions sum to 3 on each axis, so the centre is 3/7; from it, (1, 1, 0) lies at
    // (4/7, 4/7, -3/7), giving a radius of sqrt(16 + 16 + 9) / 7 = sqrt(41) / 7.
    EXPECT_NEAR(sphere->radius, std::sqrt(41.0f) / 7, 1e-6f);
}

TEST(MeshBounds, NoPositionsHaveNoBounds) {
    // An empty position list is an InvalidCall error rather than zero-sized bounds.
    EXPECT_EQ(ComputeBoundingSphere({}).Error().kind, MeshErrorKind::InvalidCall);
    EXPECT_EQ(ComputeBoundingBox({}).Error().kind, MeshErrorKind::InvalidCall);
}

// One ray: a label, its origin and direction, and every hit expected as face, u, v and distance,
// nearest first.
struct RayCase {
    const char* name;
    Vector3 origin;
    Vector3 direction;
    std::vector<RayHit> hits;
};

// two_quads.x: squares [0,1]^2 at z = 0 (faces 0, 1) and z = 2 (faces 2, 3). The point (0.25, 0.5)
// lies in the first triangle of each: u = 0.25, v = 0.25.
const RayCase RayCases[] = {
    {"through both, nearest first",
     {0.25f, 0.5f, -1},
     {0, 0, 1},
     {{0, 0.25f, 0.25f, 1}, {2, 0.25f, 0.25f, 3}}},
    {"distance in lengths of the direction",
     {0.25f, 0.5f, -1},
     {0, 0, 2},
     {{0, 0.25f, 0.25f, 0.5f}, {2, 0.25f, 0.25f, 1.5f}}},
    {"from behind, back faces count",
     {0.25f, 0.5f, 5},
     {0, 0, -1},
     {{2, 0.25f, 0.25f, 3}, {0, 0.25f, 0.25f, 5}}},
    {"between them, only what lies ahead", {0.25f, 0.5f, 1}, {0, 0, 1}, {{2, 0.25f, 0.25f, 1}}},
    {"pointing away", {0.25f, 0.5f, -1}, {0, 0, -1}, {}},
    {"beside them", {1.5f, 0.5f, -1}, {0, 0, 1}, {}},
    {"parallel to them", {0.25f, 0.5f, -1}, {1, 0, 0}, {}},
    {"through the shared corner of both triangles",
     {1, 1, -1},
     {0, 0, 1},
     {{0, 0, 1, 1}, {1, 1, 0, 1}, {2, 0, 1, 3}, {3, 1, 0, 3}}},
};

// Every hit along the ray is listed, including back faces and hits at shared corners, each once
// per face.
TEST(MeshIntersect, RaysAgainstTwoParallelSquares) {
    const MeshData mesh = LoadFixtureMesh("two_quads.x", "TwoQuads");
    for (const RayCase& row : RayCases) {
        SCOPED_TRACE(row.name);
        auto result = Intersect(mesh, row.origin, row.direction);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->allHits, row.hits);
        EXPECT_EQ(result->hit, !row.hits.empty());
        if (!row.hits.empty()) {
            // The nearest hit must be the first of the sorted list.
            EXPECT_EQ(result->nearest, row.hits.front());
        }
    }
}

TEST(MeshVertexBuffer, BytesFollowThePlatformLayoutAndWriteBack) {
    MeshData mesh = LoadFixtureMesh("normals_split.x", "Crease");
    // 36 bytes per vertex: 12 of position, 12 of normal, 4 of colour and 8 of one texture
    // coordinate pair.
    ASSERT_EQ(VertexSize(mesh.vertexFormat), 36u);
    auto bytes = ReadVertexBytes(mesh);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 6u * 36u);

    struct Vertex {
        float x, y, z, nx, ny, nz;
        std::uint32_t color;
        float u, v;
    };
    // The struct must have no padding, or the memcpy below would misplace the fields.
    static_assert(sizeof(Vertex) == 36);
    std::vector<Vertex> vertices(6);
    std::memcpy(vertices.data(), bytes->data(), bytes->size());
    // Vertex 2 of the crease: x of 1, the front normal, the half-alpha blue colour and u of 1.
    EXPECT_EQ(vertices[2].x, 1);
    EXPECT_EQ(vertices[2].nz, -1);
    EXPECT_EQ(vertices[2].color, 0x800000FFu);
    EXPECT_EQ(vertices[2].u, 1);

    for (Vertex& vertex : vertices)
        vertex.nz = -vertex.nz;
    std::memcpy(bytes->data(), vertices.data(), bytes->size());
    ASSERT_TRUE(WriteVertexBytes(mesh, *bytes));
    // Vertex 0's normal was (0, 0, -1); the flipped bytes write it back as (0, 0, 1).
    EXPECT_EQ(mesh.normals[0], (Vector3{0, 0, 1}));

    bytes->pop_back();
    // One byte short of 6 * 36 = 216 is refused as a whole; the message gives both counts.
    auto status = WriteVertexBytes(mesh, *bytes);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error().message, "215 vertex bytes given where 216 are needed");
}

TEST(MeshVertexBuffer, CloneKeepsSharedStreamsAndDefaultsNewOnes) {
    const MeshData mesh = LoadFixtureMesh("quad.x", "Quad");
    auto clone = CloneToVertexFormat(mesh, d3d::D3DFVF_XYZB2 | d3d::D3DFVF_NORMAL | d3d::D3DFVF_DIFFUSE |
                                               d3d::D3DFVF_TEX1);
    ASSERT_TRUE(clone);
    // The two blend weights add 2 floats to position, normal, colour and one texture pair: 4 * 11
    // = 44 bytes.
    EXPECT_EQ(VertexSize(clone->vertexFormat), 4u * (3 + 2 + 3 + 1 + 2));
    EXPECT_EQ(clone->positions, mesh.positions);
    EXPECT_EQ(clone->normals, mesh.normals);
    // Streams the source lacks are filled with defaults: white colours, zero texture coordinates
    // and zero blend weights.
    EXPECT_THAT(clone->colors, ElementsAre(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(clone->texCoords, std::vector<TexCoord>(4));
    EXPECT_EQ(clone->blendWeights, std::vector<BlendWeights>(4));
    EXPECT_EQ(clone->indices, mesh.indices);
    EXPECT_EQ(clone->materials, mesh.materials);

    auto positionsOnly = CloneToVertexFormat(*clone, d3d::D3DFVF_XYZ);
    ASSERT_TRUE(positionsOnly);
    // Streams outside the target format are dropped, not kept empty in size.
    EXPECT_TRUE(positionsOnly->normals.empty());
    EXPECT_TRUE(positionsOnly->colors.empty());

    auto refused = CloneToVertexFormat(mesh, d3d::D3DFVF_XYZ | 0x200); // two texture coordinate sets
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error().kind, MeshErrorKind::UnsupportedVertexFormat);
    EXPECT_EQ(refused.Error().message, "vertex format 0x202 is not held by meshes");
}

// One way to break the quad by hand and the message every operation must refuse it with.
struct BrokenMeshCase {
    const char* name;
    void (*breakIt)(MeshData&);
    const char* message;
};

// Meshes built by hand reach every operation; each checks before it reads.
const BrokenMeshCase BrokenMeshes[] = {
    {"index past the vertices", [](MeshData& m) { m.indices[4] = 9; },
     "index 4 is 9 but there are 4 vertices"},
    {"index count", [](MeshData& m) { m.indices.pop_back(); }, "index count 5 is not a multiple of 3"},
    {"normals", [](MeshData& m) { m.normals.pop_back(); }, "normal count differs from the vertex count"},
    {"attributes", [](MeshData& m) { m.attributes.pop_back(); },
     "attribute count differs from the face count"},
    {"adjacency", [](MeshData& m) { m.adjacency[0] = 2; }, "adjacency names face 2 of 2"},
    {"point reps", [](MeshData& m) { m.pointReps[0] = 4; },
     "point representative 4 is not below the vertex count"},
    {"subset", [](MeshData& m) { m.attributeTable[0].faceCount = 3; },
     "attribute table face range lies outside the faces"},
};

// The quad has 4 vertices, 6 indices and 2 faces, which sets the numbers in the messages, such as
// face 2 of 2 or a range of 3 faces.
TEST(MeshValidation, BrokenMeshesAreRefusedByEveryOperation) {
    for (const BrokenMeshCase& row : BrokenMeshes) {
        SCOPED_TRACE(row.name);
        MeshData mesh = LoadFixtureMesh("quad.x", "Quad");
        row.breakIt(mesh);
        // Each operation is called on the same broken mesh, and every one must report the same
        // message.
        const std::vector<std::string> messages = {
            Optimize(mesh, OptimizeLevel::VertexCache).Error().message,
            ComputeNormals(mesh).Error().message,
            GenerateAdjacency(mesh).Error().message,
            Intersect(mesh, {}, {0, 0, 1}).Error().message,
            ReadVertexBytes(mesh).Error().message,
            CloneToVertexFormat(mesh, StandardVertexFormat).Error().message,
        };
        for (const std::string& message : messages)
            EXPECT_EQ(message, row.message);
    }
}

} // namespace
} // namespace morvane::mesh
