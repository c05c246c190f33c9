/*
 * Tests the per-object loaders, which turn one Mesh object of a parsed X file into MeshData, and
 * the skinned variant. Fixture meshes pin down triangulation, computed normals, vertex splitting
 * where one position meets several normals, colour conversion, adjacency, material resolution and
 * sorting faces by attribute. Table-driven cases tie each mesh of malformed.x and each patched
 * count in quad.x to its exact error kind and message. A brute-force test cuts every fixture mesh
 * short and overwrites each 32-bit word, then runs whatever still loads through validation,
 * blending and optimisation.
 */
#include "MeshTestSupport.h"

#include "device/D3DConstants.h"
#include "scene/mesh/BlendedMesh.h"
#include "scene/mesh/MeshFromXof.h"
#include "scene/mesh/MeshOptimize.h"
#include "scene/mesh/SkinMeshFromXof.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace morvane::mesh {
namespace {

using test::LoadFixtureMesh;
using test::ObjectNamed;
using test::ReadFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The unit normal along negative z that the loaders produce for the flat fixture faces used here.
constexpr Vector3 Front{0, 0, -1};

TEST(MeshFromXof, QuadOfFourCornersBecomesTwoTrianglesWithoutMaterials) {
    const MeshData mesh = LoadFixtureMesh("quad.x", "Quad");

    EXPECT_EQ(mesh.vertexFormat, d3d::D3DFVF_XYZ | d3d::D3DFVF_NORMAL);
    EXPECT_EQ(mesh.VertexCount(), 4u);
    // The four-corner face is fanned from its first corner: (0, 1, 2, 3) becomes (0, 1, 2) and (0,
    // 2, 3).
    EXPECT_THAT(mesh.indices, ElementsAre(0, 1, 2, 0, 2, 3));
    EXPECT_THAT(mesh.attributes, ElementsAre(0, 0));
    // Read as attribute 0, starting at face 0 for 2 faces, using vertices from 0 for 4 vertices.
    EXPECT_THAT(mesh.attributeTable, ElementsAre(AttributeRange{0, 0, 2, 0, 4}));
    // No normals in the file: computed, facing the viewer of the clockwise face.
    EXPECT_THAT(mesh.normals, ElementsAre(Front, Front, Front, Front));
    // No material list: no materials, so nothing of it is drawn.
    EXPECT_TRUE(mesh.materials.empty());
}

TEST(MeshFromXof, PositionWithTwoNormalsIsSplitAndKeepsItsUvAndColour) {
    const MeshData mesh = LoadFixtureMesh("normals_split.x", "Crease");

    EXPECT_EQ(mesh.vertexFormat,
              d3d::D3DFVF_XYZ | d3d::D3DFVF_NORMAL | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_TEX1);
    // Positions 0 and 2 meet the second normal in the second face: vertices 4 and 5 are appended.
    ASSERT_EQ(mesh.VertexCount(), 6u);
    // The second file face (0, 2, 3) uses new normals at positions 0 and 2, so it gets the
    // appended vertices 4 and 5; vertex 3 is first used there and keeps its index.
    EXPECT_THAT(mesh.indices, ElementsAre(0, 1, 2, 4, 5, 3));
    // Each appended vertex names the position it was copied from, so later operations still treat
    // 4 as 0 and 5 as 2.
    EXPECT_THAT(mesh.pointReps, ElementsAre(0, 1, 2, 3, 0, 2));
    EXPECT_EQ(mesh.positions[4], mesh.positions[0]);
    EXPECT_EQ(mesh.positions[5], mesh.positions[2]);
    const Vector3 up{0, 1, 0};
    EXPECT_THAT(mesh.normals, ElementsAre(Front, Front, Front, up, up, up));
    // The split vertices carry the texture coordinates of the positions they copy, here those of
    // vertices 0 and 2.
    EXPECT_EQ(mesh.texCoords[4], (TexCoord{0, 1}));
    EXPECT_EQ(mesh.texCoords[5], (TexCoord{1, 0}));
    // Listed colours as ARGB (0.5 rounds to 0x80); unlisted positions white.
    EXPECT_THAT(mesh.colors,
                ElementsAre(0xFFFF0000u, 0xFFFFFFFFu, 0x800000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0x800000FFu));
}

TEST(MeshFromXof, TrianglesSharingAnEdgeAreNeighboursAcrossTheCrease) {
    const MeshData mesh = LoadFixtureMesh("normals_split.x", "Crease");
    // Triangle 0's third edge (2-0) is triangle 1's first edge (0-2), though their vertices differ.
    EXPECT_THAT(mesh.adjacency, ElementsAre(NoNeighbour, NoNeighbour, 1, 0, NoNeighbour, NoNeighbour));
}

TEST(MeshFromXof, DuplicatedPositionsAreOnePointForNormalsAndAdjacency) {
    const MeshData mesh = LoadFixtureMesh("seam.x", "Seam");
    ASSERT_EQ(mesh.VertexCount(), 6u);
    // Vertices 3 and 4 repeat the positions of 0 and 2, so they are represented by 0 and 2; vertex
    // 5 stands for itself.
    EXPECT_THAT(mesh.pointReps, ElementsAre(0, 1, 2, 0, 2, 5));
    EXPECT_THAT(mesh.adjacency, ElementsAre(NoNeighbour, NoNeighbour, 1, 0, NoNeighbour, NoNeighbour));
    // The seam's normals lean between the two faces, alike on both sides.
    EXPECT_EQ(mesh.normals[3], mesh.normals[0]);
    EXPECT_EQ(mesh.normals[4], mesh.normals[2]);
    // Seam vertices average the two faces' normals, while vertices 1 and 5 touch one face each and
    // keep that face's normal.
    EXPECT_NE(mesh.normals[0], mesh.normals[1]);
    EXPECT_NE(mesh.normals[0], mesh.normals[5]);
}

TEST(MeshFromXof, MaterialsByReferenceAndInlineWithTexture) {
    const MeshData mesh = LoadFixtureMesh("materials.x", "TwoMaterials");

    ASSERT_EQ(mesh.materials.size(), 2u);
    MeshMaterial red;
    red.material.Diffuse = {1, 0, 0, 0.5f}; // held exactly: the alpha decides the drawing pass
    red.material.Power = 10;
    red.material.Specular = {1, 1, 1, 1};
    red.material.Emissive = {0, 0, 0, 1};
    // Material 0 is resolved from a reference to the separate RedHalf object in the same file.
    EXPECT_EQ(mesh.materials[0], red);
    MeshMaterial textured;
    textured.material.Diffuse = {0, 1, 0, 1};
    textured.material.Specular = {0, 0, 0, 1};
    textured.material.Emissive = {0.25f, 0.25f, 0.25f, 1};
    // The inline material's texture file name is kept as given in the file.
    textured.textureFilename = "skin.png";
    EXPECT_EQ(mesh.materials[1], textured);

    // File faces: square (material 1), square (material 0), triangle (material 1); sorted by material.
    EXPECT_THAT(mesh.attributes, ElementsAre(0, 0, 1, 1, 1));
    // Vertices are not renumbered by the sort: material 0 uses vertices 4 to 7, material 1 uses 0
    // to 5.
    EXPECT_THAT(mesh.attributeTable,
                ElementsAre(AttributeRange{0, 0, 2, 4, 4}, AttributeRange{1, 2, 3, 0, 6}));
    // The first six indices are the file's second square, fanned from vertex 4.
    EXPECT_THAT(mesh.indices, ElementsAre(4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3, 3, 2, 5));
}

TEST(MeshFromXof, ShortMaterialIndexListRepeatsItsLastIndex) {
    const MeshData mesh = LoadFixtureMesh("short_face_indexes.x", "ShortList");
    // The file's index list covers fewer faces than the mesh has; the faces past its end take the
    // last listed index, 1.
    EXPECT_THAT(mesh.attributes, ElementsAre(0, 1, 1, 1));
    EXPECT_THAT(mesh.attributeTable,
                ElementsAre(AttributeRange{0, 0, 1, 0, 3}, AttributeRange{1, 1, 3, 0, 6}));
}

TEST(MeshFromXof, ObjectOfAnotherTemplateIsRefused) {
    const xfile::XFile file = ReadFixture("materials.x");
    auto mesh = LoadMeshFromXof(ObjectNamed(file, "RedHalf"));
    ASSERT_FALSE(mesh);
    EXPECT_EQ(mesh.Error().kind, MeshErrorKind::WrongTemplate);
    // The message names the object and where it starts in the source text, and the template it has
    // instead.
    EXPECT_EQ(mesh.Error().message, "object 'RedHalf' (line 3, column 1) is a Material, not a Mesh");
}

// Chooses the loader for a row: skin weight faults only surface through the skinned loader.
enum class Loader { Plain, Skinned };

// One expected failure: the mesh object's name in malformed.x, the loader to run it through, and
// the exact kind and message.
struct MalformedCase {
    const char* mesh;
    Loader loader;
    MeshErrorKind kind;
    const char* message;
};

// One row per mesh of malformed.x, in file order.
const MalformedCase MalformedCases[] = {
    {"TwoCorners", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'TwoCorners' (line 7, column 1): face 0 has 2 indices; a face needs at least 3"},
    {"IndexOutOfRange", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'IndexOutOfRange' (line 17, column 1): face 0 index 2 is 3 but there are 3 vertices"},
    {"NormalFaceCount", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'NormalFaceCount' (line 27, column 1): has 0 normal faces for 1 face"},
    {"NormalFaceSize", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'NormalFaceSize' (line 42, column 1): normal face 0 has 4 indices but face 0 has 3"},
    {"NormalIndexOutOfRange", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'NormalIndexOutOfRange' (line 58, column 1): normal face 0 index 1 is 1 but there is 1 normal"},
    {"FewTexCoords", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'FewTexCoords' (line 74, column 1): has 2 texture coordinates for 3 vertices"},
    {"ColorIndexOutOfRange", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'ColorIndexOutOfRange' (line 89, column 1): vertex colour 0 is for vertex 5 but there are 3 "
     "vertices"},
    {"MaterialIndexOutOfRange", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'MaterialIndexOutOfRange' (line 103, column 1): face 0 has material 1 but there is 1 material"},
    {"FewerMaterials", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'FewerMaterials' (line 124, column 1): material list declares 2 materials but holds 1"},
    {"NotAMaterial", Loader::Plain, MeshErrorKind::WrongTemplate,
     "mesh 'NotAMaterial' (line 145, column 1): material 0 'SomeFrame' is a Frame, not a Material"},
    {"DuplicationIndexCount", Loader::Plain, MeshErrorKind::InvalidData,
     "mesh 'DuplicationIndexCount' (line 161, column 1): has 2 duplication indices for 3 vertices"},
    {"SkinVertexOutOfRange", Loader::Skinned, MeshErrorKind::InvalidData,
     "mesh 'SkinVertexOutOfRange' (line 177, column 1): skin weights 0 ('Bone') name vertex 7 but there are "
     "3 "
     "vertices"},
    {"SkinNegativeWeight", Loader::Skinned, MeshErrorKind::InvalidData,
     "mesh 'SkinNegativeWeight' (line 194, column 1): skin weights 0 ('Bone') weight 0 is not a finite "
     "weight of 0 "
     "or more"},
};

TEST(MeshFromXof, EveryMalformedMeshFailsWithItsMessage) {
    const xfile::XFile file = ReadFixture("malformed.x");
    std::size_t meshCount = 0;
    for (const auto& object : file.Objects())
        meshCount += object->TemplateName() == "TID_D3DRMMesh";
    EXPECT_EQ(meshCount, std::size(MalformedCases)) << "a mesh of malformed.x has no row";

    for (const MalformedCase& row : MalformedCases) {
        SCOPED_TRACE(row.mesh);
        const xfile::XObject& object = ObjectNamed(file, row.mesh);
        const MeshError error = row.loader == Loader::Plain ? LoadMeshFromXof(object).Error()
                                                            : LoadSkinMeshFromXof(object).Error();
        EXPECT_EQ(error.kind, row.kind);
        EXPECT_EQ(error.message, row.message);
    }
}

TEST(MeshFromXof, SkinFaultsAreLeftToTheSkinnedLoad) {
    const xfile::XFile file = ReadFixture("malformed.x");
    // The plain loader does not check skin weights, so this mesh still loads through it.
    EXPECT_TRUE(LoadMeshFromXof(ObjectNamed(file, "SkinVertexOutOfRange")));
}

// Copies the value in host byte order with memcpy, so offsets into the object's data need no
// alignment.
void WriteU32(xfile::XObject& object, std::size_t offset, std::uint32_t value) {
    std::memcpy(object.MutableData().data() + offset, &value, sizeof value);
}

// One count overwritten in quad.x's mesh data: a label, the byte offset, the new value and the
// message suffix the loader must give.
struct PatchCase {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    const char* message;
};

// Counts the reader cannot check against each other, patched into the 76 bytes of quad.x's mesh:
// vertex count at 0, vertices at 4, face count at 52, the face's corner count at 56.
const PatchCase QuadPatches[] = {
    {"vertices", 0, 1000, "declares 1000 vertices but its data holds only 6"},
    {"faces", 52, 1000, "declares 1000 faces but its data holds at most 5"},
    {"corners", 56, 9, "face 0 declares 9 indices but the data holds only 4"},
    {"huge corners", 56, 0xFFFFFFFF, "face 0 declares 4294967295 indices but the data holds only 4"},
    {"huge vertices", 0, 0x40000000, "declares 1073741824 vertices but its data holds only 6"},
};

// The limits follow from the 76 bytes: after the 4-byte vertex count, 72 bytes hold at most 72 /
// 12 = 6 positions; the 20 bytes from offset 56 hold at most 5 faces of 4 bytes; the 16 bytes
// after the corner count hold 4 indices. The huge rows must be refused without the byte count
// wrapping: 0x40000000 vertices of 12 bytes is 2^34 bytes.
TEST(MeshFromXof, CountsLargerThanTheDataAreRefused) {
    for (const PatchCase& row : QuadPatches) {
        SCOPED_TRACE(row.name);
        xfile::XFile file = ReadFixture("quad.x");
        xfile::XObject& quad = *file.Contents().objects.at(0);
        // The patch offsets above are only valid for this exact layout of the fixture's first
        // object.
        ASSERT_EQ(quad.Data().size(), 76u);
        WriteU32(quad, row.offset, row.value);
        auto mesh = LoadMeshFromXof(quad);
        ASSERT_FALSE(mesh);
        EXPECT_EQ(mesh.Error().kind, MeshErrorKind::InvalidData);
        EXPECT_EQ(mesh.Error().message, std::string("mesh 'Quad' (line 3, column 1): ") + row.message);
    }
}

// Every fixture's top-level meshes, cut short at every length and with every 32-bit word overwritten
// by values that break counts and indices: the loaders must fail or succeed, never read astray, and
// what they accept must go through the later operations too (the sanitizer build catches stray reads).
TEST(MeshFromXof, TruncatedAndPatchedDataNeverCrashes) {
    const char* fixtures[] = {"quad.x", "normals_split.x", "materials.x", "short_face_indexes.x",
                              "skinned.x"};
    const std::uint32_t patches[] = {0, 1, 2, 3, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        xfile::XFile file = ReadFixture(fixture);
        for (auto& object : file.Contents().objects) {
            if (object->TemplateName() != "TID_D3DRMMesh")
                continue;
            // Kept so each truncation and patch starts from the object's unchanged data.
            const std::vector<std::uint8_t> original(object->Data().begin(), object->Data().end());
            for (std::size_t length = 0; length < original.size(); ++length) {
                object->MutableData().assign(original.begin(), original.begin() + length);
                // Every strict prefix must be refused: a complete mesh object needs all of its
                // bytes.
                EXPECT_FALSE(LoadMeshFromXof(*object)) << "cut at " << length;
            }
            // Every 4-byte-aligned word is overwritten in turn with each value of patches,
            // restoring the original data before each patch.
            for (std::size_t offset = 0; offset + 4 <= original.size(); offset += 4)
                for (const std::uint32_t value : patches) {
                    object->MutableData() = original;
                    WriteU32(*object, offset, value);
                    (void)LoadMeshFromXof(*object);
                    auto skinned = LoadSkinMeshFromXof(*object);
                    if (!skinned)
                        continue;
                    EXPECT_FALSE(ValidateSkinnedMesh(*skinned)) << "accepted an invalid mesh";
                    // Blending is only tried on meshes that came back with bones.
                    if (!skinned->bones.empty())
                        (void)ConvertToBlendedMesh(*skinned);
                    // Whatever the skinned loader accepts must also optimise without error.
                    EXPECT_TRUE(Optimize(skinned->mesh, OptimizeLevel::VertexCache));
                }
            object->MutableData() = original;
        }
    }
}

} // namespace
} // namespace morvane::mesh
