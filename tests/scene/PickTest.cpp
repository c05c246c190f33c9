// Picking meshes of a frame tree with a world-space ray and with a point of the viewport.
#include "SceneFixtures.h"

#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/CD3DPick.h"
#include "scene/SceneError.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using fixtures::Header;
using fixtures::QuadMesh;

class Pick : public ::testing::Test {
protected:
    // One frame holding quads at z = 0 (size 1) and, moved to z = 5 by its frame, a second frame's quad.
    void SetUp() override {
        const std::string text =
            std::string(Header) + "Frame Front {\n" + QuadMesh("Near") +
            QuadMesh("Wide", "0.5;0.5;0.5;1.0;;", "", 0, 3) +
            "}\nFrame Back {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1;; }\n" +
            QuadMesh("Far") + "}\n";
        root_ = std::make_shared<CD3DFrame>();
        ASSERT_TRUE(root_->InitFromFile(nullptr, folder_.Write("pick.x", text), nullptr, nullptr));
        front_ = root_->GetChildFrame(0);
        back_ = root_->GetChildFrame(1);
    }
    bool PickCentre() {
        return pick_.ViewportPickEx(root_, viewport_, projection_, view_, MatrixIdentity(), 400, 300);
    }
    fixtures::FixtureFolder folder_;
    std::shared_ptr<CD3DFrame> root_, front_, back_;
    CD3DPick pick_;
    const Viewport viewport_{0, 0, 800, 600, 0, 1};
    const Matrix4 view_ = MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
    const Matrix4 projection_ = MatrixPerspectiveFovLH(0.785375f, 0.75f, 1, 3000);
};

TEST_F(Pick, ViewportCentreHitsEveryMeshOnTheRayInWalkOrder) {
    EXPECT_TRUE(PickCentre());
    ASSERT_EQ(pick_.GetCount(), 3);
    EXPECT_EQ(pick_.GetMesh(0)->ObjectName, "Near");
    EXPECT_EQ(pick_.GetMesh(1)->ObjectName, "Wide");
    EXPECT_EQ(pick_.GetMesh(2)->ObjectName, "Far");
    EXPECT_EQ(pick_.GetFrame(2), back_);
    float u, v, dist0, dist2;
    std::int32_t face;
    pick_.GetRecord(0, u, v, dist0, face);
    pick_.GetRecord(2, u, v, dist2, face);
    // dist runs 0 at the near plane to 1 at the far plane.
    EXPECT_GT(dist0, 0);
    EXPECT_LT(dist0, dist2);
    EXPECT_LT(dist2, 1);
    EXPECT_EQ(pick_.FindFurthest(), 2);
    EXPECT_THROW(pick_.GetRecord(3, u, v, dist0, face), SceneError);
}

TEST_F(Pick, NearestAndFurthestTakeTheFirstOfEqualDistances) {
    EXPECT_EQ(pick_.FindNearest(), -1);
    EXPECT_EQ(pick_.FindFurthest(), -1);
    back_->AddMesh(back_->GetChildMesh(0)); // Far twice: two records at the greatest distance
    EXPECT_TRUE(PickCentre());
    ASSERT_EQ(pick_.GetCount(), 4);
    EXPECT_EQ(pick_.FindNearest(), 0);  // Near and Wide lie in one plane: the first wins
    EXPECT_EQ(pick_.FindFurthest(), 2); // and of the two Far records, the first
}

TEST_F(Pick, DisabledFramesAreSkippedByTheViewportWalkOnly) {
    back_->Enabled = false;
    EXPECT_TRUE(PickCentre());
    EXPECT_EQ(pick_.GetCount(), 2);
    root_->Enabled = false;
    pick_.Destroy();
    EXPECT_FALSE(PickCentre());
    EXPECT_EQ(pick_.GetCount(), 0);

    // The ray walk ignores Enabled; the world ray is carried into each frame's space.
    EXPECT_TRUE(pick_.RayPickEx(root_, MatrixIdentity(), {0.5f, 0.5f, -10}, {0, 0, 1}));
    ASSERT_EQ(pick_.GetCount(), 3);
    float u, v, dist;
    std::int32_t face;
    pick_.GetRecord(2, u, v, dist, face);
    EXPECT_NEAR(dist, 15, 1e-4f); // from z -10 to the back quad at z 5
    EXPECT_EQ(pick_.FindNearest(), 0);
}

TEST_F(Pick, AFrameWithAnEmptyMeshEntryReportsTrueWithoutRecords) {
    auto frame = std::make_shared<CD3DFrame>();
    frame->AddMesh(nullptr);
    EXPECT_TRUE(pick_.RayPickEx(frame, MatrixIdentity(), {0, 0, -10}, {0, 0, 1}));
    EXPECT_EQ(pick_.GetCount(), 0);
    EXPECT_FALSE(pick_.RayPickEx(std::make_shared<CD3DFrame>(), MatrixIdentity(), {0, 0, -10}, {0, 0, 1}));
    EXPECT_FALSE(pick_.RayPickEx(nullptr, MatrixIdentity(), {0, 0, -10}, {0, 0, 1}));
}

TEST_F(Pick, RecordsAccumulateAndGrowByTen) {
    for (int i = 0; i < 4; ++i)
        pick_.RayPickEx(root_, MatrixIdentity(), {0, 0, -10}, {0, 0, 1});
    EXPECT_EQ(pick_.GetCount(), 12);
    EXPECT_EQ(pick_.GetCapacity(), 20);
    pick_.RayPick(root_, {0, 0, -10}, {0, 0, 1}); // clears first
    EXPECT_EQ(pick_.GetCount(), 3);
}

} // namespace
} // namespace morvane
