// The frame hierarchy: lists, searches, transform components and combinations, cached matrices and the
// walks over meshes.
#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/SceneError.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Compares all sixteen elements within 1e-5, because matrices built from a rotation or a
// normalised axis rarely match exactly; each failure reports the index of the element that
// differs.
void ExpectNear(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << "element " << i;
}

std::shared_ptr<CD3DMesh> NamedMesh(const std::string& name) {
    auto mesh = std::make_shared<CD3DMesh>();
    mesh->ObjectName = name;
    return mesh;
}

// Builds the frame through NewFrame, so a given parent links it into that parent's tree; the name
// is what FindChildObject and FindChildParent match against.
std::shared_ptr<CD3DFrame> NamedFrame(const std::string& name,
                                      const std::shared_ptr<CD3DFrame>& parent = nullptr) {
    auto frame = NewFrame(parent);
    frame->ObjectName = name;
    return frame;
}

TEST(Frame, StartsAsAnIdentityWithNeutralComponents) {
    // Puts a scaling into the shared IdentityMatrix first, so the check after construction can
    // tell whether building a frame restored it.
    IdentityMatrix = MatrixScaling(3, 3, 3);
    auto frame = std::make_shared<CD3DFrame>();
    EXPECT_EQ(IdentityMatrix, MatrixIdentity()); // a new frame puts the shared identity back
    EXPECT_EQ(frame->GetMatrix(), MatrixIdentity());
    // The cached combined matrix equals a default-built Matrix4 until UpdateFrames fills it.
    EXPECT_EQ(frame->GetUpdatedMatrix(), Matrix4{});
    EXPECT_EQ(frame->GetScale(), 1.0f);
    EXPECT_EQ(frame->GetOrientation(), (Quaternion{0, 0, 0, 1}));
    EXPECT_EQ(frame->GetPosition(), (Vector3{0, 0, 0}));
    EXPECT_TRUE(frame->Enabled);
    EXPECT_STREQ(CD3DFrame::ClassName(), "CD3DFrame");
}

TEST(Frame, CombinationsAndComponentSetters) {
    // Each case runs its steps on a fresh frame and checks only the position read back afterwards.
    struct Case {
        const char* name;
        std::function<void(CD3DFrame&)> steps;
        Vector3 position;
    };
    // Combine types as these cases show: 0 applies the new part before, 1 after, 2 replaces.
    // Translation (1,0,0) then scale 2: applied before, the position stays (1,0,0); applied after,
    // it becomes (2,0,0). Type 7 leaves the identity, so the position stays (0,0,0).
    const Case cases[] = {
        {"scale before keeps the translation",
         [](CD3DFrame& f) { f.AddTranslation(0, 1, 0, 0), f.AddScale(0, 2, 2, 2); },
         {1, 0, 0}},
        {"scale after scales the translation",
         [](CD3DFrame& f) { f.AddTranslation(0, 1, 0, 0), f.AddScale(1, 2, 2, 2); },
         {2, 0, 0}},
        {"replace", [](CD3DFrame& f) { f.AddScale(0, 5, 5, 5), f.AddTranslation(2, 3, 4, 5); }, {3, 4, 5}},
        {"unknown combine type changes nothing",
         [](CD3DFrame& f) { f.AddTranslation(7, 3, 4, 5); },
         {0, 0, 0}},
        {"a component setter discards what was added",
         [](CD3DFrame& f) { f.AddTranslation(0, 1, 0, 0), f.SetScale(2); },
         {0, 0, 0}},
        {"position component",
         [](CD3DFrame& f) {
             f.SetPosition({1, 2, 3});
         },
         {1, 2, 3}},
        {"SetMatrix leaves the components",
         [](CD3DFrame& f) { f.SetMatrix(MatrixTranslation(9, 8, 7)); },
         {9, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame per case, so steps from an earlier case cannot change a later one.
        auto frame = std::make_shared<CD3DFrame>();
        c.steps(*frame);
        EXPECT_EQ(frame->GetPosition(), c.position);
    }
    auto scaled = std::make_shared<CD3DFrame>();
    scaled->AddTranslation(0, 1, 0, 0);
    // SetScale rebuilds the matrix from the components, so the translation added just before is
    // lost and only the scaling remains.
    scaled->SetScale(2);
    EXPECT_EQ(scaled->GetMatrix(), MatrixScaling(2, 2, 2));

    // Rotation about the centre (1, 0, 0): the centre itself does not move.
    auto turning = std::make_shared<CD3DFrame>();
    turning->SetOrientationCenter({1, 0, 0});
    turning->SetOrientation(QuaternionRotationAxis({0, 0, 1}, 1.0f));
    // TransformCoord reads the cached combined matrix, so the orientation set above has no effect
    // on the check until this update.
    turning->UpdateFrames();
    const Vector3 center = turning->TransformCoord({1, 0, 0});
    EXPECT_NEAR(center.x, 1, 1e-5f);
    EXPECT_NEAR(center.y, 0, 1e-5f);
}

TEST(Frame, AddRotationNormalisesItsAxis) {
    auto frame = std::make_shared<CD3DFrame>();
    // The axis (0,0,10) has length 10; only after normalising to unit z does type 2 give exactly a
    // 0.5 rotation about Z.
    frame->AddRotation(2, 0, 0, 10, 0.5f);
    ExpectNear(frame->GetMatrix(), MatrixRotationZ(0.5f));
}

TEST(Frame, UpdateFramesCachesCombinedAndInverseMatrices) {
    auto root = NamedFrame("root");
    auto child = NamedFrame("child", root);
    root->AddTranslation(2, 0, 0, 10);
    child->AddScale(2, 2, 2, 2);
    // Updated as a root, the child's cache holds only its own scaling; the root's translation is
    // not included.
    child->UpdateFrames(); // only its own subtree, as a root
    ExpectNear(child->GetUpdatedMatrix(), MatrixScaling(2, 2, 2));
    root->UpdateFrames();
    // Worked: (1,1,1) scaled by 2 gives (2,2,2), then the root's (0,0,10) gives (2,2,12). The
    // normal ignores translation: (1,0,0) becomes (2,0,0). The inverse calls reverse both.
    const Vector3 world = child->TransformCoord({1, 1, 1});
    EXPECT_EQ(world, (Vector3{2, 2, 12}));
    EXPECT_EQ(child->TransformNormal({1, 0, 0}), (Vector3{2, 0, 0}));
    EXPECT_EQ(child->InverseTransformCoord(world), (Vector3{1, 1, 1}));
    EXPECT_EQ(child->InverseTransformNormal({2, 0, 0}), (Vector3{1, 0, 0}));
    // Changing a local matrix leaves the cache stale until the next update.
    root->AddTranslation(2, 0, 0, 0);
    EXPECT_EQ(child->TransformCoord({1, 1, 1}), (Vector3{2, 2, 12}));
}

TEST(Frame, FindChildObjectSearchesOwnMeshesBeforeChildFrames) {
    auto root = NamedFrame("root");
    auto inner = NamedFrame("inner", root);
    auto deep = NamedFrame("shared", inner);
    auto mesh = NamedMesh("shared");
    inner->AddMesh(mesh);
    root->AddMesh(nullptr); // empty entries are skipped
    root->AddChild(nullptr);

    // The search includes the frame it starts on.
    EXPECT_EQ(root->FindChildObject("root").frame, root);
    // Both the mesh on inner and the frame below inner are named "shared"; the mesh wins because a
    // frame's own meshes are searched before its child frames, so the result has mesh set and
    // frame null.
    EXPECT_EQ(root->FindChildObject("shared").mesh, mesh);
    EXPECT_EQ(root->FindChildObject("shared").frame, nullptr);
    EXPECT_EQ(root->FindChildObject("inner").frame, inner);
    EXPECT_FALSE(root->FindChildObject("Shared")); // exact, case-sensitive
    EXPECT_FALSE(root->FindChildObject("nothing"));

    EXPECT_EQ(root->FindChildParent("inner"), root);
    // The parent returned is the frame that holds the match, here inner for its mesh; the starting
    // frame has no holder in its own subtree, so searching for "root" gives null.
    EXPECT_EQ(root->FindChildParent("shared"), inner);
    EXPECT_EQ(root->FindChildParent("root"), nullptr);
}

TEST(Frame, ListsGrowByFiveAndDestroyStartsThemAfresh) {
    auto frame = std::make_shared<CD3DFrame>();
    for (int i = 0; i < 6; ++i)
        frame->AddMesh(NamedMesh("m" + std::to_string(i)));
    EXPECT_EQ(frame->GetChildMeshCount(), 6);
    // Capacity grows in steps of five, so six entries need room for 10.
    EXPECT_EQ(frame->GetChildMeshCapacity(), 10);
    EXPECT_EQ(frame->GetChildMesh(5)->ObjectName, "m5");
    // Index 6 is one past the count of six and throws; with no child frames, index 0 throws too.
    EXPECT_THROW(frame->GetChildMesh(6), SceneError);
    EXPECT_THROW(frame->GetChildFrame(0), SceneError);

    frame->ObjectName = "kept";
    frame->Enabled = false;
    // Destroy empties the lists but keeps the name and the Enabled flag, and the lists refill
    // afterwards as on a new frame.
    frame->Destroy();
    EXPECT_EQ(frame->GetChildMeshCount(), 0);
    EXPECT_EQ(frame->ObjectName, "kept");
    EXPECT_FALSE(frame->Enabled);
    for (int i = 0; i < 6; ++i)
        frame->AddMesh(NamedMesh("again"));
    EXPECT_EQ(frame->GetChildMeshCount(), 6);
}

TEST(Frame, ChildrenOutliveTheirParentWhileHeldElsewhere) {
    std::weak_ptr<CD3DFrame> watchParent;
    std::shared_ptr<CD3DFrame> child;
    {
        auto parent = NamedFrame("parent");
        child = NamedFrame("child", parent);
        watchParent = parent;
    }
    // Only the local held the parent, so the child holds no owning reference upward.
    EXPECT_TRUE(watchParent.expired());
    EXPECT_EQ(child->ObjectName, "child");
}

TEST(Frame, MeshWalksReachEveryMeshAndStopAtTheFirstError) {
    auto root = NamedFrame("root");
    auto child = NamedFrame("child", root);
    auto empty = NamedMesh("no geometry");
    child->AddMesh(empty);
    // The empty mesh sits one level down; the walk reaches it through the child frame and its
    // error ends the call.
    EXPECT_THROW(root->FlipNormals(), SceneError);
    EXPECT_THROW(root->ComputeBoundingVolumes(), SceneError);
    root->SetFVF(nullptr, 0x112); // no mesh: nothing to do, no error
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// Every walk recurses over the children: a cycle would never end one and a chain past the limit could
// exhaust the stack, so AddChild refuses both and the tree stays as it was.
TEST(Frame, AddChildRefusesCyclesAndOverDeepSubtrees) {
    auto root = std::make_shared<CD3DFrame>();
    root->ObjectName = "root";
    auto middle = NewFrame(root);
    auto leaf = NewFrame(middle);
    // leaf is below root, so taking root as a child would close a loop; adding root to itself is
    // the shortest such loop. Neither call changes a child count.
    EXPECT_THROW(leaf->AddChild(root), SceneError);
    EXPECT_THROW(root->AddChild(root), SceneError);
    EXPECT_EQ(leaf->GetChildFrameCount(), 0);
    EXPECT_EQ(root->GetChildFrameCount(), 1);
    // A frame shared by two branches is no cycle (though the tree is meant to hold it once).
    auto other = NewFrame(root);
    EXPECT_NO_THROW(other->AddChild(leaf));

    // A chain built from the bottom up: the last step would pass the limit.
    auto top = std::make_shared<CD3DFrame>();
    // Starts from one frame and adds kMaxFrameDepth - 1 above it, so the chain is kMaxFrameDepth
    // levels deep; holder would add one more.
    for (std::size_t depth = 1; depth < kMaxFrameDepth; ++depth) {
        auto above = std::make_shared<CD3DFrame>();
        above->AddChild(top);
        top = above;
    }
    auto holder = std::make_shared<CD3DFrame>();
    EXPECT_THROW(holder->AddChild(top), SceneError);
    EXPECT_EQ(holder->GetChildFrameCount(), 0);
    // A chain exactly at the limit is still walked by UpdateFrames and FindChildObject without
    // error.
    EXPECT_NO_THROW(top->UpdateFrames());
    EXPECT_EQ(top->FindChildObject("none").frame, nullptr);
}

} // namespace
} // namespace morvane
