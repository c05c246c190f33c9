// Picking under a point of the view: the viewport, camera and projection come from the real device,
// the starting world matrix from IdentityMatrix.
#include "SceneFixtures.h"

#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/CD3DPick.h"
#include "support/GLTestSupport.h"

namespace morvane {
namespace {

using fixtures::Header;
using fixtures::QuadMesh;

class ViewportPick : public DeviceTest {};

TEST_F(ViewportPick, ReadsTheDevicesViewportAndCameraButNotItsWorld) {
    CreateDevice(); // 800 x 600, eye at z -20 looking at the origin
    fixtures::FixtureFolder folder;
    auto root = std::make_shared<CD3DFrame>();
    ASSERT_TRUE(root->InitFromFile(nullptr,
                                   folder.Write("pick.x", std::string(Header) + QuadMesh("Centre") +
                                                              QuadMesh("Right", "0.5;0.5;0.5;1.0;;", "", 6)),
                                   nullptr, nullptr));

    // The device's world transform does not move the tree: picking starts from IdentityMatrix.
    Device3D->SetTransform(d3d::D3DTS_WORLD, MatrixTranslation(100, 0, 0));
    CD3DPick pick;
    pick.RayPickEx(root, MatrixIdentity(), {0, 0, -10}, {0, 0, 1}); // a record to be cleared
    EXPECT_TRUE(pick.ViewportPick(root, 400, 300));
    ASSERT_EQ(pick.GetCount(), 1);
    EXPECT_EQ(pick.GetMesh(0)->ObjectName, "Centre");
    float u, v, dist;
    std::int32_t face;
    pick.GetRecord(0, u, v, dist, face);
    EXPECT_GT(dist, 0); // between the near plane (0) and the far plane (1)
    EXPECT_LT(dist, 1);

    CD3DPick same;
    same.ViewportPickEx(root, Device3D->GetViewport(), ProjectionMatrix, ViewMatrix, MatrixIdentity(), 400,
                        300);
    ASSERT_EQ(same.GetCount(), 1);
    float sameDist;
    same.GetRecord(0, u, v, sameDist, face);
    EXPECT_FLOAT_EQ(sameDist, dist);

    // A camera moved over the right quad finds it under the same point.
    SetView({6, 0, -20}, {6, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(pick.ViewportPick(root, 400, 300));
    ASSERT_EQ(pick.GetCount(), 1);
    EXPECT_EQ(pick.GetMesh(0)->ObjectName, "Right");

    // The viewport is read too: in a quarter-size one the centre quad lies under its own centre, and its
    // corner sees neither quad.
    Device3D->SetViewport({0, 0, 400, 300, 0, 1});
    SetView({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(pick.ViewportPick(root, 200, 150));
    EXPECT_EQ(pick.GetCount(), 1);
    EXPECT_TRUE(pick.ViewportPick(root, 399, 299));
    EXPECT_EQ(pick.GetCount(), 0);
}

} // namespace
} // namespace morvane
