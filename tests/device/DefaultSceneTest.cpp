// The default scene as the device holds it after creation, after toggles of the second light and
// after a reset.
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "support/GLTestSupport.h"

namespace morvane {
namespace {

using namespace d3d;

// The fixture adds nothing to DeviceTest; each test that needs a device calls CreateDevice itself,
// so a test can also look at the records before any device exists.
class DefaultScene : public DeviceTest {};

TEST_F(DefaultScene, AspectIsHeightOverWidthOrOneForAnEmptyClientArea) {
    CreateDevice();
    // The 800 x 600 client area gives height over width, 600 / 800 = 0.75, and the projection read
    // back is built from that same aspect.
    EXPECT_FLOAT_EQ(AspectRatio, 0.75f);
    Matrix4 projection;
    Device3D->GetTransform(D3DTS_PROJECTION, projection);
    EXPECT_EQ(projection, MatrixPerspectiveFovLH(0.785375f, 0.75f, 1.0f, 3000.0f));

    // With a width of 0, height over width would divide by zero; with a height of 0 it would be 0.
    // Both fall back to an aspect of 1.
    for (auto [width, height] : {std::pair{0, 600}, {800, 0}}) {
        ClientWidth = width;
        ClientHeight = height;
        SetupDefaultScene();
        EXPECT_FLOAT_EQ(AspectRatio, 1.0f);
    }
}

TEST_F(DefaultScene, WithoutADeviceStillFillsItsRecords) {
    ClientWidth = 800;
    ClientHeight = 600;
    // The identity record is spoiled with a scale first, so the check below shows
    // SetupDefaultScene writes it again instead of keeping an earlier value.
    IdentityMatrix = MatrixScaling(2, 2, 2);
    SetupDefaultScene();
    // No device exists yet: the records are filled but handed to nothing.
    EXPECT_EQ(Device3D, nullptr);
    EXPECT_EQ(IdentityMatrix, MatrixIdentity());
    EXPECT_FLOAT_EQ(AspectRatio, 0.75f);
    EXPECT_EQ(ProjectionMatrix, MatrixPerspectiveFovLH(0.785375f, 0.75f, 1.0f, 3000.0f));
    EXPECT_EQ(ViewMatrix, MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(KeyLight.Diffuse, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(FillLight.Ambient, (ColorValue{0.3f, 0.3f, 0.3f, 1}));

    // The device made afterwards shows the same records.
    CreateDevice();
    // The key light read from the device made afterwards matches the record filled earlier, so
    // creation applies the records as they stand.
    Light8 key;
    ASSERT_EQ(Device3D->GetLight(KeyLightIndex, key), D3D_OK);
    EXPECT_EQ(key.Direction, KeyLight.Direction);
}

TEST_F(DefaultScene, SetsCameraLightsMaterialAndRenderStates) {
    CreateDevice();
    Matrix4 view, world;
    Device3D->GetTransform(D3DTS_VIEW, view);
    Device3D->GetTransform(D3DTS_WORLD, world);
    EXPECT_EQ(view, MatrixLookAtLH({0, 0, -20}, {0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(view, ViewMatrix);
    EXPECT_EQ(world, MatrixIdentity());

    Light8 key;
    ASSERT_EQ(Device3D->GetLight(0, key), D3D_OK);
    EXPECT_EQ(key.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(key.Diffuse, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(key.Ambient, (ColorValue{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_FLOAT_EQ(key.Direction.x, 1 / std::sqrt(3.0f));
    EXPECT_FLOAT_EQ(key.Range, 10000.0f);
    // By default only the key light at index 0 is on; the fill light at index 1 is set up but left
    // off.
    EXPECT_TRUE(Device3D->GetLightEnable(0));
    EXPECT_FALSE(Device3D->GetLightEnable(1));
    EXPECT_EQ(FillLight.Diffuse, (ColorValue{0.1f, 0.1f, 0.1f, 1}));
    EXPECT_FLOAT_EQ(FillLight.Direction.y, -1 / std::sqrt(3.0f));

    const Material8 material = Device3D->GetMaterial();
    EXPECT_EQ(material.Diffuse, (ColorValue{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(material.Ambient, (ColorValue{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(material.Emissive, (ColorValue{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(material.Power, 5.0f);

    EXPECT_EQ(Device3D->GetRenderState(D3DRS_AMBIENT), 269488144u);
    EXPECT_EQ(Device3D->GetRenderState(D3DRS_CLIPPING), 1u);
    EXPECT_EQ(Device3D->GetRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(Device3D->GetRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(Device3D->GetRenderState(D3DRS_SHADEMODE), D3DSHADE_GOURAUD);
}

TEST_F(DefaultScene, FillLightTogglesAndSurvivesAReset) {
    CreateDevice();
    ToggleFillLight();
    EXPECT_TRUE(FillLightOn);
    EXPECT_TRUE(Device3D->GetLightEnable(1));
    ToggleFillLight();
    EXPECT_FALSE(FillLightOn);
    EXPECT_FALSE(Device3D->GetLightEnable(1));

    // For each fill state, a loss followed by the reset in CheckDevice must bring back the key
    // light and the fill light as it was before the loss, not merely the default of off.
    for (bool fillOn : {true, false}) {
        // ToggleFillLight flips the state rather than setting it, so it is called only when the
        // state differs from the one wanted.
        if (FillLightOn != fillOn)
            ToggleFillLight();
        Device3D->SimulateDeviceLoss();
        ASSERT_TRUE(CheckDevice());
        EXPECT_TRUE(Device3D->GetLightEnable(0));
        EXPECT_EQ(Device3D->GetLightEnable(1), fillOn);
    }
}

TEST_F(DefaultScene, SetViewMovesTheEye) {
    CreateDevice();
    SetView({0, 0, -14}, {0, 0, 0}, {0, 1, 0});
    Matrix4 view;
    Device3D->GetTransform(D3DTS_VIEW, view);
    // With the eye at z = -14 looking at the origin, the origin lies 14 units in front of the eye
    // in view space.
    EXPECT_FLOAT_EQ(Vec3TransformCoord({0, 0, 0}, view).z, 14.0f);
    EXPECT_EQ(view, ViewMatrix);
}

} // namespace
} // namespace morvane
