/*
 * Tests the whole-file loader, which merges every mesh of an X file into one MeshData placed by
 * the frames around it. One test traces frame transforms, normal lengths and material
 * concatenation through a four-triangle fixture. Another checks that a one-mesh file gives exactly
 * what the per-object loader gives. Another rewrites fixtures in the binary, 64-bit float and
 * compressed encodings and requires the same mesh back. The last checks that failures carry the
 * file path and the right error kind.
 */
#include "MeshTestSupport.h"

#include "scene/mesh/MeshFromXFile.h"
#include "scene/xfile/XFileWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace morvane::mesh {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// Builds fixture paths under MORVANE_TEST_DATA_DIR/mesh, so the tests do not depend on the working
// directory; the macro must be defined when this file is compiled.
std::filesystem::path FixturePath(const char* name) {
    return std::filesystem::path(MORVANE_TEST_DATA_DIR) / "mesh" / name;
}

// Compares stream by stream rather than the whole struct, so a failing expectation names the
// stream that differs.
void ExpectSameMesh(const MeshData& actual, const MeshData& expected) {
    EXPECT_EQ(actual.vertexFormat, expected.vertexFormat);
    EXPECT_EQ(actual.positions, expected.positions);
    EXPECT_EQ(actual.blendWeights, expected.blendWeights);
    EXPECT_EQ(actual.normals, expected.normals);
    EXPECT_EQ(actual.colors, expected.colors);
    EXPECT_EQ(actual.texCoords, expected.texCoords);
    EXPECT_EQ(actual.pointReps, expected.pointReps);
    EXPECT_EQ(actual.indices, expected.indices);
    EXPECT_EQ(actual.attributes, expected.attributes);
    EXPECT_EQ(actual.attributeTable, expected.attributeTable);
    EXPECT_EQ(actual.adjacency, expected.adjacency);
    EXPECT_EQ(actual.materials, expected.materials);
}

TEST(MeshFromXFile, MeshesOfTheWholeFileMergeWithTheirFramesPlacing) {
    auto mesh = LoadMeshFromXFile(FixturePath("frames.x"));
    ASSERT_TRUE(mesh) << mesh.Error().message;

    // InOuter moved by (10, 0, 0); InInner scaled by 2, moved by (0, 5, 0), then by its parent; TopLevel
    // as it is; TopLevel again through the reference in frame Instance, moved by (0, 0, 7).
    ASSERT_EQ(mesh->FaceCount(), 4u);
    using test::Triangle;
    EXPECT_EQ(test::TriangleOf(*mesh, 0), (Triangle{{{10, 0, 0}, {10, 1, 0}, {11, 0, 0}}}));
    // The inner triangle's corner (0, 1, 0) is scaled to (0, 2, 0), moved to (0, 7, 0) by its own
    // frame, then to (10, 7, 0) by the outer frame.
    EXPECT_EQ(test::TriangleOf(*mesh, 1), (Triangle{{{10, 5, 0}, {10, 7, 0}, {12, 5, 0}}}));
    EXPECT_EQ(test::TriangleOf(*mesh, 2), (Triangle{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}));
    // The same TopLevel triangle as face 2, placed a second time with only the Instance frame's
    // (0, 0, 7) applied.
    EXPECT_EQ(test::TriangleOf(*mesh, 3), (Triangle{{{0, 0, 7}, {0, 1, 7}, {1, 0, 7}}}));
    // The scaled triangle's normals stay of unit length.
    EXPECT_THAT(mesh->normals, Each(Vector3{0, 0, -1}));

    // Materials concatenated in file order: red, blue. TopLevel has none: both its faces go past them,
    // to an attribute no material draws.
    EXPECT_THAT(mesh->attributes, ElementsAre(0, 1, 2, 2));
    // Only two materials for three attribute ids: attribute 2 indexes past the list, so TopLevel's
    // faces get no material.
    ASSERT_EQ(mesh->materials.size(), 2u);
    EXPECT_EQ(mesh->materials[0].material.Diffuse, (ColorValue{1, 0, 0, 1}));
    EXPECT_EQ(mesh->materials[1].material.Diffuse, (ColorValue{0, 0, 1, 1}));
    // One range per attribute id, including attribute 2, which no material draws.
    EXPECT_EQ(mesh->attributeTable.size(), 3u);
    // No two of the four triangles share edge positions, so every edge of the merged mesh stays
    // unpaired.
    EXPECT_THAT(mesh->adjacency, Each(NoNeighbour));
}

TEST(MeshFromXFile, FileOfOneMeshGivesThatMesh) {
    auto whole = LoadMeshFromXFile(FixturePath("materials.x"));
    ASSERT_TRUE(whole);
    // A lone mesh is passed through with the same streams, materials and adjacency as the
    // per-object load of that object.
    ExpectSameMesh(*whole, test::LoadFixtureMesh("materials.x", "TwoMaterials"));
}

// The same content in every encoding the reader knows loads to the same mesh.
TEST(MeshFromXFile, EveryEncodingGivesTheSameMesh) {
    // The reference mesh is loaded from the fixture as read; each of these encodings is written
    // from it and loaded back.
    const xfile::XWriteOptions encodings[] = {
        {xfile::XEncoding::Binary, xfile::XFloatSize::Bits32},
        {xfile::XEncoding::Binary, xfile::XFloatSize::Bits64},
        {xfile::XEncoding::CompressedText, xfile::XFloatSize::Bits32},
        {xfile::XEncoding::CompressedBinary, xfile::XFloatSize::Bits32},
    };
    for (const char* fixture : {"frames.x", "normals_split.x", "skinned.x", "grid.x"}) {
        SCOPED_TRACE(fixture);
        const xfile::XFile text = test::ReadFixture(fixture);
        auto expected = LoadMeshFromXFile(text);
        ASSERT_TRUE(expected) << expected.Error().message;
        for (const xfile::XWriteOptions& options : encodings) {
            // Folds encoding and float size into one number (encoding times 10 plus float size),
            // so a failure shows which row of encodings produced it.
            SCOPED_TRACE(static_cast<int>(options.encoding) * 10 + static_cast<int>(options.floatSize));
            auto bytes = xfile::WriteXFile(text, options);
            ASSERT_TRUE(bytes) << bytes.Error().message;
            auto mesh = LoadMeshFromXFile(*bytes, fixture);
            ASSERT_TRUE(mesh) << mesh.Error().message;
            ExpectSameMesh(*mesh, *expected);
        }
    }
}

TEST(MeshFromXFile, FailuresNameTheFile) {
    const std::string noMesh = FixturePath("no_mesh.x").string();
    // A file that reads and parses but holds no mesh is reported as FileNotRead, not InvalidData,
    // with the path in front of the message.
    auto empty = LoadMeshFromXFile(FixturePath("no_mesh.x"));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.Error().kind, MeshErrorKind::FileNotRead);
    EXPECT_EQ(empty.Error().message, noMesh + ": the file holds no mesh");

    auto missing = LoadMeshFromXFile(FixturePath("missing.x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error().kind, MeshErrorKind::FileNotRead);
    // Only the file name is pinned for a missing file; the rest of the message is left open.
    EXPECT_THAT(missing.Error().message, ::testing::HasSubstr("missing.x"));

    const std::string malformed = FixturePath("malformed.x").string();
    auto bad = LoadMeshFromXFile(FixturePath("malformed.x"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.Error().kind, MeshErrorKind::InvalidData);
    // The same text the per-object loader gives for TwoCorners in the malformed cases table, with
    // the path and ": " put in front.
    EXPECT_EQ(bad.Error().message,
              malformed +
                  ": mesh 'TwoCorners' (line 7, column 1): face 0 has 2 indices; a face needs at least 3");
}

} // namespace
} // namespace morvane::mesh
