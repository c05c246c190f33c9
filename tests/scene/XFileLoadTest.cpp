// Filling frames from .x files: the tree, matrices, meshes and materials; the two error modes; and the
// same content in every encoding giving the same tree.
#include "../support/AllocationLimit.h"
#include "SceneFixtures.h"

#include "device/TextureCache.h"
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/XFilePrefetch.h"
#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace morvane {
namespace {

using fixtures::Header;
using fixtures::QuadMesh;

// Names, matrices, meshes and materials of a tree, one line each.
std::string Describe(const CD3DFrame& frame, int depth = 0) {
    // Builds an indented outline of the tree. Each frame gives one line with its name and every
    // matrix element. Each mesh gives one line with its vertex count, its material count and, per
    // material, the diffuse colour and the texture name. Child frames follow one level deeper. Two
    // trees yield equal strings only when their names, child order, matrices and materials all
    // match, which is how the encoding and prefetch tests compare loads.
    std::ostringstream out;
    out << std::string(depth * 2, ' ') << "frame '" << frame.ObjectName << "'";
    // Prints all sixteen elements in storage order, so a matrix that differs anywhere changes the
    // line.
    for (float v : frame.GetMatrix().m)
        out << ' ' << v;
    out << '\n';
    for (int i = 0; i < frame.GetChildMeshCount(); ++i) {
        const auto mesh = frame.GetChildMesh(i);
        // A mesh whose geometry failed to load has a null mesh and prints 0 vertices, so it still
        // appears in the outline.
        out << std::string(depth * 2 + 2, ' ') << "mesh '" << mesh->ObjectName << "' "
            << (mesh->mesh ? mesh->mesh->GetNumVertices() : 0) << " vertices, " << mesh->GetMaterialCount()
            << " materials";
        for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
            const Material8 material = mesh->GetMaterial(m);
            out << " (" << material.Diffuse.r << ',' << material.Diffuse.g << ',' << material.Diffuse.b << ','
                << material.Diffuse.a << " '" << mesh->GetTextureNames()[m] << "')";
        }
        out << '\n';
    }
    // Children are described after the frame's own meshes, two spaces further in, so indentation
    // alone shows the nesting.
    for (int i = 0; i < frame.GetChildFrameCount(); ++i)
        out << Describe(*frame.GetChildFrame(i), depth + 1);
    return out.str();
}

// Clears the texture cache before and after each test, so textures loaded by one test cannot
// satisfy or hide lookups in the next.
class XFileLoad : public ::testing::Test {
protected:
    void SetUp() override { ResetTextureCache(); }
    void TearDown() override { ResetTextureCache(); }
    // Write stores a fixture file and returns its full path; Path gives the folder itself, for
    // names that must not exist.
    fixtures::FixtureFolder folder_;
};

// The tree has a top-level scale of 5, then Body translated by (1, 2, 3) with quads First and
// Second (the second red at half alpha), Arm holding Hand, and Leg; a top-level quad Loose; and an
// AnimationSet Walk whose Move animation targets Body with one key of type 2 at time 0 holding (1,
// 0, 0).
const std::string NestedScene = std::string(Header) + R"(
FrameTransformMatrix { 5.0,0.0,0.0,0.0, 0.0,5.0,0.0,0.0, 0.0,0.0,5.0,0.0, 0.0,0.0,0.0,1.0;; }
Frame Body {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 1.0,2.0,3.0,1.0;; }
)" + QuadMesh("First") + QuadMesh("Second", "1.0;0.0;0.0;0.5;;") +
                                R"(
  Frame Arm { Frame Hand { } }
  Frame Leg { }
}
)" + QuadMesh("Loose") + R"(
AnimationSet Walk { Animation Move { { Body } AnimationKey { 2; 1; 0;3;1.0,0.0,0.0;;; } } }
)";

// The root keeps its own name. Body keeps its stored translation. Frames and meshes stay in file
// order. Names nested two deep, such as Hand, are still found from the root.
TEST_F(XFileLoad, BuildsTheTreeInFileOrderWithStoredMatrices) {
    auto root = std::make_shared<CD3DFrame>();
    root->ObjectName = "root";
    ASSERT_TRUE(root->InitFromFile(nullptr, folder_.Write("scene.x", NestedScene), nullptr, nullptr));
    EXPECT_EQ(root->ObjectName, "root");
    EXPECT_EQ(root->GetMatrix(), MatrixIdentity()); // a top-level matrix is ignored
    ASSERT_EQ(root->GetChildFrameCount(), 1);
    ASSERT_EQ(root->GetChildMeshCount(), 1);
    EXPECT_EQ(root->GetChildMesh(0)->ObjectName, "Loose");

    const auto body = root->GetChildFrame(0);
    EXPECT_EQ(body->ObjectName, "Body");
    EXPECT_EQ(body->GetMatrix(), MatrixTranslation(1, 2, 3));
    ASSERT_EQ(body->GetChildMeshCount(), 2);
    EXPECT_EQ(body->GetChildMesh(0)->ObjectName, "First");
    EXPECT_EQ(body->GetChildMesh(1)->ObjectName, "Second");
    ASSERT_EQ(body->GetChildFrameCount(), 2);
    EXPECT_EQ(body->GetChildFrame(0)->ObjectName, "Arm");
    EXPECT_EQ(body->GetChildFrame(1)->ObjectName, "Leg");
    // FindChildObject searches below the direct children too: Hand sits inside Arm, not directly
    // under the root.
    for (const char* name : {"Body", "Arm", "Hand", "Leg"})
        EXPECT_EQ(root->FindChildObject(name).frame->ObjectName, name);
    // Without an animation receiver the set is skipped.
    EXPECT_EQ(body->GetMatrix(), MatrixTranslation(1, 2, 3));
}

// The single material's colour (1, 0, 0, 0.5) fills both Diffuse and Ambient. No texture is named,
// so the texture slot is null. A quad alone adds no frames.
TEST_F(XFileLoad, MaterialsTakeTheirDiffuseAsAmbientAndTexturesOnlyWhenNamed) {
    auto root = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(root->InitFromFile(
        nullptr, folder_.Write("m.x", std::string(Header) + QuadMesh("Red", "1.0;0.0;0.0;0.5;;")), nullptr,
        nullptr));
    const auto mesh = root->GetChildMesh(0);
    ASSERT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_EQ(mesh->GetMaterial(0).Diffuse, (ColorValue{1, 0, 0, 0.5f}));
    EXPECT_EQ(mesh->GetMaterial(0).Ambient, (ColorValue{1, 0, 0, 0.5f}));
    EXPECT_EQ(mesh->GetMaterialTexture(0), nullptr);
    EXPECT_TRUE(mesh->bUseMaterials);
    EXPECT_EQ(root->GetChildFrameCount(), 0);
}

// With a receiver, the set's name becomes the receiver's name and each Animation becomes a child.
// The target name Body resolves to the same frame object that the load attached under the root.
TEST_F(XFileLoad, AnimationSetGoesToTheReceiverWithItsTarget) {
    auto root = std::make_shared<CD3DFrame>();
    auto animation = std::make_shared<CD3DAnimation>();
    ASSERT_TRUE(root->InitFromFile(nullptr, folder_.Write("scene.x", NestedScene), nullptr, animation));
    EXPECT_EQ(animation->ObjectName, "Walk");
    ASSERT_EQ(animation->GetChildCount(), 1);
    const auto move = animation->GetChild(0);
    EXPECT_EQ(move->ObjectName, "Move");
    EXPECT_EQ(move->FrameName(), "Body");
    EXPECT_EQ(move->GetFrame(), root->GetChildFrame(0));
    // A key block of type 2 fills the position list: one key holding (1, 0, 0).
    ASSERT_EQ(move->PositionKeyList().size(), 1u);
    EXPECT_EQ(move->PositionKeyList()[0].value, (Vector3{1, 0, 0}));
}

// Type 0 blocks fill rotations from four values, type 1 fills scales from three, and type 4 fills
// matrices from sixteen. The type 3 block with one value leaves the position list empty.
TEST_F(XFileLoad, KeysAreReadInTheirRecordLayouts) {
    const std::string text = std::string(Header) + R"(
Frame Target { }
AnimationSet Set {
  Animation A {
    { Target }
    AnimationKey { 0; 2; 0;4;1.0,0.0,0.0,0.0;;, 10;4;0.0,1.0,0.0,0.0;;; }
    AnimationKey { 1; 1; 5;3;2.0,2.0,2.0;;; }
    AnimationKey { 4; 1; 7;16;1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,4.0,5.0,6.0,1.0;;; }
    AnimationKey { 3; 1; 0;1;9.0;;; }
  }
}
)";
    auto root = std::make_shared<CD3DFrame>();
    auto receiver = std::make_shared<CD3DAnimation>();
    ASSERT_TRUE(root->InitFromFile(nullptr, folder_.Write("keys.x", text), nullptr, receiver));
    const auto a = receiver->GetChild(0);
    ASSERT_EQ(a->RotationKeyList().size(), 2u);
    // File values come w first. The first key's w of 1 lands in the last component with its sign
    // flipped, while the second key's x of 1 lands in the first component unchanged.
    EXPECT_EQ(a->RotationKeyList()[0].value, (Quaternion{0, 0, 0, -1})); // (w, x, y, z) = (1, 0, 0, 0)
    EXPECT_EQ(a->RotationKeyList()[1].time, 10);
    EXPECT_EQ(a->RotationKeyList()[1].value, (Quaternion{1, 0, 0, 0}));
    ASSERT_EQ(a->ScaleKeyList().size(), 1u);
    EXPECT_EQ(a->ScaleKeyList()[0].value, (Vector3{2, 2, 2}));
    ASSERT_EQ(a->MatrixKeyList().size(), 1u);
    // The sixteen values end in the row 4, 5, 6, 1, which gives the same matrix as a translation
    // by (4, 5, 6).
    EXPECT_EQ(a->MatrixKeyList()[0].value, MatrixTranslation(4, 5, 6));
    EXPECT_TRUE(a->PositionKeyList().empty());
}

// Targets resolve only against frames read before the set. Late follows it, so A keeps the name
// but gets no frame, while B finds Early, the root's first child.
TEST_F(XFileLoad, AnAnimationBeforeItsFramesFindsNoTarget) {
    const std::string text = std::string(Header) + R"(
Frame Early { }
AnimationSet Set { Animation A { { Late } } Animation B { { Early } } }
Frame Late { }
)";
    auto root = std::make_shared<CD3DFrame>();
    auto receiver = std::make_shared<CD3DAnimation>();
    ASSERT_TRUE(root->InitFromFile(nullptr, folder_.Write("order.x", text), nullptr, receiver));
    EXPECT_EQ(receiver->GetChild(0)->FrameName(), "Late");
    EXPECT_EQ(receiver->GetChild(0)->GetFrame(), nullptr);
    EXPECT_EQ(receiver->GetChild(1)->GetFrame(), root->GetChildFrame(0));
}

// A missing file returns false, adds nothing to the frame and does not attach it to the parent.
TEST_F(XFileLoad, MissingFilesFailAndLeaveTheFrameEmpty) {
    auto root = std::make_shared<CD3DFrame>();
    auto parent = std::make_shared<CD3DFrame>();
    EXPECT_FALSE(root->InitFromFile(nullptr, folder_.Path() + "/missing.x", parent, nullptr));
    EXPECT_EQ(root->GetChildFrameCount() + root->GetChildMeshCount(), 0);
    EXPECT_EQ(parent->GetChildFrameCount(), 0);
    // A successful load attaches the frame to the parent at the end.
    EXPECT_TRUE(root->InitFromFile(nullptr, folder_.Write("ok.x", std::string(Header) + "Frame A { }\n"),
                                   parent, nullptr));
    EXPECT_EQ(parent->GetChildFrame(0), root);
}

// A frame child that is a reference ends that top-level frame; a bad mesh fails its step.
const std::string FaultyScene = std::string(Header) + R"(
Frame Shared { }
Frame Broken { Frame Before { } { Shared } Frame After { } }
Mesh Bad { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,7;; }
Frame Last { }
)";

// Without an error string, faults are skipped. Broken stops at its reference and keeps only
// Before. Bad is appended with no geometry. Last is still read. The load returns true, so the root
// is attached.
TEST_F(XFileLoad, UnderItsOwnNameAFailingStepIsSkipped) {
    auto root = std::make_shared<CD3DFrame>();
    auto parent = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(root->InitFromFile(nullptr, folder_.Write("faulty.x", FaultyScene), parent, nullptr));
    // Shared, Broken and Last, in file order.
    ASSERT_EQ(root->GetChildFrameCount(), 3);
    const auto broken = root->GetChildFrame(1);
    EXPECT_EQ(broken->ObjectName, "Broken");
    ASSERT_EQ(broken->GetChildFrameCount(), 1); // "After" was never read
    EXPECT_EQ(broken->GetChildFrame(0)->ObjectName, "Before");
    ASSERT_EQ(root->GetChildMeshCount(), 1); // the failed mesh is still appended, empty
    EXPECT_EQ(root->GetChildMesh(0)->ObjectName, "Bad");
    EXPECT_EQ(root->GetChildMesh(0)->mesh, nullptr);
    EXPECT_EQ(root->GetChildFrame(2)->ObjectName, "Last");
    EXPECT_EQ(parent->GetChildFrameCount(), 1);
}

// The load still succeeds, but the error string receives the first fault only: the reference in
// Broken, with the file path, line and column. The later bad mesh does not overwrite that message.
TEST_F(XFileLoad, TheFirstFaultReachesTheCallerWithFileAndPlace) {
    const std::string path = folder_.Write("faulty.x", FaultyScene);
    auto root = std::make_shared<CD3DFrame>();
    std::string error;
    ASSERT_TRUE(root->InitFromFile(nullptr, path, nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error, path + ": line 4, column 33: frame 'Broken' holds a reference where its children must "
                            "be inline");

    // The mesh's own fault, which the whole-file load also reports.
    const std::string meshPath = folder_.Write("bad-mesh.x", std::string(Header) + R"(
Mesh Bad { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,7;; }
)");
    ASSERT_TRUE(root->InitFromFile(nullptr, meshPath, nullptr, nullptr, nullptr, &error));
    // Only the prefix, made of path, mesh name and position, is checked; the reason that follows
    // it is left free.
    EXPECT_NE(error.find(meshPath + ": mesh 'Bad' (line 3, column 1): "), std::string::npos) << error;
    CD3DMesh whole;
    std::string wholeError;
    // Loading the whole file as one mesh fails on the same bad mesh and gives the same name and
    // position.
    EXPECT_FALSE(whole.InitFromFile(nullptr, meshPath, &wholeError));
    EXPECT_NE(wholeError.find("mesh 'Bad' (line 3, column 1)"), std::string::npos) << wholeError;
    EXPECT_FALSE(whole.InitFromFile(nullptr, folder_.Path() + "/missing.x", &wholeError));
    EXPECT_NE(wholeError.find("missing.x"), std::string::npos) << wholeError;

    // A clean load leaves no message behind.
    EXPECT_TRUE(root->InitFromFile(nullptr, folder_.Write("ok.x", std::string(Header) + "Frame A { }\n"),
                                   nullptr, nullptr, nullptr, &error));
    // A successful load clears the string, so a reused string does not carry a stale message.
    EXPECT_EQ(error, "");
}

// Reading stops at a fault in the file's syntax; every top-level object before it was read whole and
// stays loaded, the load reports failure with the reader's message, and the parent is not given it.
TEST_F(XFileLoad, ObjectsBeforeAReadingFaultStayLoaded) {
    // Cut fails inside Broken on "1.0.0", so neither Cut nor Never is kept. First, with Inner, and
    // the quad Kept, were read in full before the fault.
    const std::string body = std::string(Header) + "Frame First { Frame Inner { } }\n" + QuadMesh("Kept") +
                             "Frame Cut { Frame Half { } Frame Broken { 1.0.0; } }\nFrame Never { }\n";
    // The load runs once by full path with no media folder, and once by bare name resolved through
    // MediaPath. Both must give the same tree and the same file-named message.
    for (const bool underMediaFolder : {false, true}) {
        const std::string path = folder_.Write("cut.x", body);
        // MediaPath is shared by every load, so it is cleared after the loop to keep later tests
        // resolving paths as given.
        MediaPath = underMediaFolder ? folder_.Path() + "/" : std::string();
        auto root = std::make_shared<CD3DFrame>();
        auto parent = std::make_shared<CD3DFrame>();
        std::string error;
        EXPECT_FALSE(
            root->InitFromFile(nullptr, underMediaFolder ? "cut.x" : path, parent, nullptr, nullptr, &error));
        ASSERT_EQ(root->GetChildFrameCount(), 1);
        EXPECT_EQ(root->GetChildFrame(0)->ObjectName, "First");
        EXPECT_EQ(root->GetChildFrame(0)->GetChildFrameCount(), 1);
        ASSERT_EQ(root->GetChildMeshCount(), 1);
        EXPECT_EQ(root->GetChildMesh(0)->ObjectName, "Kept");
        // The mesh before the fault has its geometry, not just its name.
        EXPECT_NE(root->GetChildMesh(0)->mesh, nullptr);
        EXPECT_EQ(parent->GetChildFrameCount(), 0);
        EXPECT_NE(error.find("cut.x: line "), std::string::npos) << error;
        EXPECT_NE(error.find("object of unknown template '1.0.0'"), std::string::npos) << error;
    }
    MediaPath.clear();
}

// Running out of memory on a file fails that load with a message; nothing is thrown to the caller.
TEST_F(XFileLoad, RefusedMemoryFailsTheLoadNotTheProgram) {
    // A frame, then a mesh declaring 200000 vertices written out in full, and one triangle.
    std::string body = std::string(Header) + "Frame Small { }\nMesh Big {\n200000;\n";
    for (int i = 0; i < 200000; ++i)
        body += "1;2;3;,\n";
    body += "1;\n3;0,1,2;;\n}\n";
    const std::string path = folder_.Write("oom.x", body);
    auto root = std::make_shared<CD3DFrame>();
    std::string error;
    bool loaded = true;
    {
        // 2 << 20 is 2,097,152 bytes. The limit lasts only to the end of this block, so the second
        // load below runs without it.
        morvane::test::ScopedAllocationLimit limit(2 << 20);
        // The load must report running out of memory through its return value and message; an
        // exception escaping here fails the test.
        EXPECT_NO_THROW(loaded = root->InitFromFile(nullptr, path, nullptr, nullptr, nullptr, &error));
    }
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find(path + ": line "), std::string::npos) << error;
    EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
    EXPECT_EQ(root->GetChildFrameCount(), 1); // what came before stays

    // Enough memory, and the same file loads.
    auto again = std::make_shared<CD3DFrame>();
    // With no limit the same file loads, so the failure came from memory and not from the content.
    EXPECT_TRUE(again->InitFromFile(nullptr, path, nullptr, nullptr, nullptr, &error)) << error;
    EXPECT_EQ(again->GetChildMeshCount(), 1);
}

// Files written by hand in the manner of common exporters (see exporters/README.md): each loads
// cleanly, with standard template names in their letter case and texture paths with '/'.
TEST_F(XFileLoad, ExporterStylesLoadAsOtherReadersLoadThem) {
    // One row per file: the file under the exporters data folder, the expected mesh name (empty
    // for the Blender-style file), its vertex count, and one texture name per material, '' for an
    // untextured one.
    struct ExporterCase {
        const char* file;
        const char* mesh;
        int vertices;
        std::vector<std::string> textures;
    };
    const ExporterCase cases[] = {
        {"milkshape.x", "Group1Mesh", 4, {"textures/floor.bmp"}},
        {"max-panda.x", "Box01-mesh", 3, {"C:/Projects/Crate/maps/crate.tga"}},
        {"blender.x", "", 4, {"textures/Plane.001_skin.png"}},
        {"truespace.x", "Cone", 4, {"", "D:/tS/textures/cone.jpg"}},
    };
    // The file name is attached to every failure inside the loop.
    for (const ExporterCase& row : cases) {
        SCOPED_TRACE(row.file);
        auto root = std::make_shared<CD3DFrame>();
        std::string error;
        ASSERT_TRUE(root->InitFromFile(nullptr,
                                       MORVANE_TEST_DATA_DIR "/xfile/exporters/" + std::string(row.file),
                                       nullptr, nullptr, nullptr, &error));
        EXPECT_EQ(error, "");
        // Each file holds one mesh, somewhere down its frames.
        std::shared_ptr<CD3DMesh> mesh;
        std::vector<std::shared_ptr<CD3DFrame>> pending{root};
        while (!pending.empty() && !mesh) {
            const auto frame = pending.back();
            pending.pop_back();
            if (frame->GetChildMeshCount() > 0)
                mesh = frame->GetChildMesh(0);
            for (int i = 0; i < frame->GetChildFrameCount(); ++i)
                pending.push_back(frame->GetChildFrame(i));
        }
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->ObjectName, row.mesh);
        ASSERT_NE(mesh->mesh, nullptr);
        EXPECT_EQ(static_cast<int>(mesh->mesh->GetNumVertices()), row.vertices);
        // Names must match as stored, with '/' separators and their letter case kept.
        EXPECT_EQ(mesh->GetTextureNames(), row.textures);
    }
}

// With a bare name under MediaPath, the first fault ends the load with false. The root keeps
// Shared and the part of Broken before the reference. Bad and Last are never read, and the parent
// gets nothing. A clean file under the same folder still loads.
TEST_F(XFileLoad, UnderTheMediaFolderTheFirstFailureEndsTheLoad) {
    folder_.Write("faulty.x", FaultyScene);
    MediaPath = folder_.Path() + "/";
    auto root = std::make_shared<CD3DFrame>();
    auto parent = std::make_shared<CD3DFrame>();
    EXPECT_FALSE(root->InitFromFile(nullptr, "faulty.x", parent, nullptr));
    EXPECT_EQ(root->GetChildFrameCount(), 2); // Shared, and Broken with what it had read
    EXPECT_EQ(root->GetChildMeshCount(), 0);
    EXPECT_EQ(parent->GetChildFrameCount(), 0);

    auto good = std::make_shared<CD3DFrame>();
    folder_.Write("good.x", std::string(Header) + QuadMesh("Only"));
    EXPECT_TRUE(good->InitFromFile(nullptr, "good.x", nullptr, nullptr));
    EXPECT_EQ(good->GetChildMesh(0)->ObjectName, "Only");
}

// The text file is loaded as the reference outline. It is then parsed once and rewritten as binary
// with 32- and 64-bit floats, compressed text and compressed binary. Each rewrite must reload to
// the identical outline.
TEST_F(XFileLoad, EveryEncodingGivesTheSameTree) {
    const std::string source = folder_.Write("scene.x", NestedScene);
    auto reference = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(reference->InitFromFile(nullptr, source, nullptr, nullptr));
    const std::string expected = Describe(*reference);

    auto parsed = xfile::ReadXFileFromPath(source);
    // The parse result tests true on success and carries a message otherwise.
    ASSERT_TRUE(parsed) << parsed.Error().message;
    struct Encoding {
        const char* name;
        xfile::XWriteOptions options;
    };
    const Encoding encodings[] = {
        {"binary32", {xfile::XEncoding::Binary, xfile::XFloatSize::Bits32}},
        {"binary64", {xfile::XEncoding::Binary, xfile::XFloatSize::Bits64}},
        {"tzip", {xfile::XEncoding::CompressedText, xfile::XFloatSize::Bits32}},
        {"bzip", {xfile::XEncoding::CompressedBinary, xfile::XFloatSize::Bits32}},
    };
    for (const Encoding& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        auto bytes = xfile::WriteXFile(*parsed, encoding.options);
        ASSERT_TRUE(bytes) << bytes.Error().message;
        const std::string path =
            folder_.Write(std::string(encoding.name) + ".x", std::string(bytes->begin(), bytes->end()));
        auto frame = std::make_shared<CD3DFrame>();
        // No receiver is passed, and Describe covers frames and meshes only, so the animation set
        // is not compared.
        ASSERT_TRUE(frame->InitFromFile(nullptr, path, nullptr, nullptr));
        EXPECT_EQ(Describe(*frame), expected);
    }
}

// Files parsed ahead on worker threads fill frames exactly as reading them in place does, in both error
// modes; a file the prefetch does not hold (not in its set, or taken already) is read in place.
TEST_F(XFileLoad, FilesParsedAheadFillFramesAsReadingInPlaceDoes) {
    // The set covers both error modes: faulty.x by full path skips faults, while media-only.x by
    // bare name under MediaPath stops at the first. nested.x is in the set twice but loaded three
    // times, so the third load finds no copy left. loose.x is never in the set.
    const std::string nested = folder_.Write("nested.x", NestedScene);
    const std::string faulty = folder_.Write("faulty.x", FaultyScene);
    folder_.Write("media-only.x", FaultyScene);
    MediaPath = folder_.Path() + "/";
    const std::string missing = folder_.Path() + "/missing.x";
    const std::vector<std::string> set{nested, faulty, "media-only.x", missing, nested};
    const std::vector<std::string> loads{nested, faulty, "media-only.x", missing, nested, nested, "loose.x"};
    folder_.Write("loose.x", std::string(Header) + QuadMesh("Loose"));

    // The result joins the return value, the number of frames the parent received and the outline,
    // so a prefetched load must match a direct one in all three.
    auto describeLoad = [](const std::string& file, XFilePrefetch* prefetch) {
        auto frame = std::make_shared<CD3DFrame>();
        auto parent = std::make_shared<CD3DFrame>();
        const bool ok = frame->InitFromFile(nullptr, file, parent, nullptr, prefetch);
        return std::to_string(ok) + " attached " + std::to_string(parent->GetChildFrameCount()) + "\n" +
               Describe(*frame);
    };
    // A fresh prefetch is built for one worker and for three, so each round starts with the whole
    // set unclaimed.
    for (unsigned workers : {1u, 3u}) {
        XFilePrefetch prefetch(set, workers);
        for (const std::string& file : loads) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << file);
            EXPECT_EQ(describeLoad(file, &prefetch), describeLoad(file, nullptr));
        }
    }
    MediaPath.clear();
}

// A missing file fails. Otherwise the three quads First, Second and Loose merge into one mesh of
// six triangles with three materials. Body's quads are placed by its translation, and the maximum
// of (2, 3, 3) shows that the top-level scale of 5 does not reach them.
TEST_F(XFileLoad, WholeFileMeshLoadPlacesEveryMeshByItsFrames) {
    CD3DMesh mesh;
    EXPECT_FALSE(mesh.InitFromFile(nullptr, folder_.Path() + "/missing.x"));
    ASSERT_TRUE(mesh.InitFromFile(nullptr, folder_.Write("scene.x", NestedScene)));
    ASSERT_NE(mesh.mesh, nullptr);
    EXPECT_EQ(mesh.mesh->GetNumFaces(), 6u); // three quads
    EXPECT_EQ(mesh.GetMaterialCount(), 3);
    Vector3 minimum, maximum;
    mesh.GetLocalBox(minimum, maximum);
    EXPECT_EQ(maximum, (Vector3{2, 3, 3})); // the Body quads moved by (1, 2, 3)
}

} // namespace
} // namespace morvane
