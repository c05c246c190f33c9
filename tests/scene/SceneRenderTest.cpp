// Drawing a frame tree on the real device: the two passes and their order, what a disabled frame hides,
// the callbacks, the material rules of the passes, a picture of textured, translucent and opaque meshes,
// and a skinned model posed by an animation.
#include "SceneFixtures.h"

#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/TextureCache.h"
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "support/GLTestSupport.h"

namespace morvane {
namespace {

using fixtures::Header;
using fixtures::QuadMesh;

class SceneRender : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice();
        Device3D->SetDrawObserver([this](const DrawRecord& draw) { draws_.push_back(draw); });
    }
    void TearDown() override {
        LoadSkinned = false;
        DeviceTest::TearDown();
    }
    std::shared_ptr<CD3DFrame> Load(const std::string& body) {
        auto frame = std::make_shared<CD3DFrame>();
        EXPECT_TRUE(frame->InitFromFile(Device3D.get(), folder_.Write("scene.x", std::string(Header) + body),
                                        nullptr, nullptr));
        return frame;
    }
    QImage Draw(const std::shared_ptr<CD3DFrame>& root) {
        draws_.clear();
        ClearScene(0xFFFFFFFF);
        Device3D->BeginScene();
        root->Render(Device3D.get());
        Device3D->EndScene();
        return Device3D->ReadBackBuffer();
    }
    fixtures::FixtureFolder folder_;
    std::vector<DrawRecord> draws_;
};

TEST_F(SceneRender, OpaqueSubsetsOfTheWholeTreeComeBeforeAnyTranslucentOne) {
    const auto root = Load(
        "Frame A {\n" + QuadMesh("GlassA", "0.0;0.0;1.0;0.5;;") + QuadMesh("SolidA", "1.0;0.0;0.0;1.0;;") +
        " Frame B {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,0,0,1;; }\n" +
        QuadMesh("SolidB", "0.0;1.0;0.0;1.0;;") + QuadMesh("Over", "1.0;1.0;1.0;1.5;;") + " }\n}\n");
    Draw(root);
    ASSERT_EQ(draws_.size(), 3u); // alpha 1.5 is drawn in neither pass
    EXPECT_EQ(draws_[0].material.Diffuse.r, 1.0f);
    EXPECT_FALSE(draws_[0].alphaBlend);
    EXPECT_EQ(draws_[1].material.Diffuse.g, 1.0f);
    EXPECT_EQ(draws_[1].world, MatrixTranslation(3, 0, 0)); // frames compose their matrices on the fly
    EXPECT_EQ(draws_[2].material.Diffuse.b, 1.0f);
    EXPECT_TRUE(draws_[2].alphaBlend);
    EXPECT_EQ(draws_[2].world, MatrixIdentity());
    // After the frame, blending is off again; the blend factors stay.
    EXPECT_EQ(Device3D->GetRenderState(d3d::D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Device3D->GetRenderState(d3d::D3DRS_SRCBLEND), d3d::D3DBLEND_SRCALPHA);
}

TEST_F(SceneRender, DisabledFrameHidesItsSubtreeAndSilencesItsCallbacks) {
    const auto root = Load("Frame Outer {\n" + QuadMesh("OuterMesh") + " Frame Inner {\n" +
                           QuadMesh("InnerMesh") + " }\n}\n");
    const auto outer = root->GetChildFrame(0);
    const auto inner = outer->GetChildFrame(0);
    std::vector<std::string> events;
    outer->SetPreRenderCallback([&](std::int32_t id) { events.push_back("pre " + std::to_string(id)); }, 7);
    outer->SetPostRenderCallback([&](std::int32_t id) { events.push_back("post " + std::to_string(id)); }, 8);
    Draw(root);
    EXPECT_EQ(draws_.size(), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"pre 7", "post 8", "pre 7", "post 8"})); // once per pass

    events.clear();
    inner->Enabled = false;
    Draw(root);
    EXPECT_EQ(draws_.size(), 1u);
    outer->Enabled = false; // hides the inner frame even when it is enabled again
    inner->Enabled = true;
    Draw(root);
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(events, (std::vector<std::string>{"pre 7", "post 8", "pre 7", "post 8"}));
}

TEST_F(SceneRender, WrappedMeshesUseTheDeviceMaterialOrTheOverride) {
    const auto source = Load(QuadMesh("Source", "1.0;0.0;0.0;1.0;;"));
    auto wrapped = std::make_shared<CD3DFrame>();
    const auto mesh = wrapped->AddD3DXMesh(source->GetChildMesh(0)->mesh);
    mesh->SetMaterialCount(1);
    EXPECT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_EQ(mesh->GetMaterialTexture(0), nullptr);

    Material8 left;
    left.Diffuse = {0.25f, 0.5f, 0.75f, 1};
    Device3D->SetMaterial(left);
    Draw(wrapped);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].material, left); // whatever the previous draw left

    Material8 glass;
    glass.Diffuse = {0, 0, 1, 0.5f};
    mesh->SetMaterialOverride(glass);
    Draw(wrapped);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_TRUE(draws_[0].alphaBlend);
    EXPECT_EQ(draws_[0].material, glass);

    // An opaque override is drawn in the opaque pass with texture entry 0 (none), not the device's.
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(Qt::green);
    Device3D->SetTexture(0, Device3D->CreateTexture(green));
    Material8 paint;
    paint.Diffuse = {1, 1, 0, 1};
    mesh->SetMaterialOverride(paint);
    Draw(wrapped);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_FALSE(draws_[0].alphaBlend);
    EXPECT_EQ(draws_[0].material, paint);
    EXPECT_EQ(draws_[0].texture, nullptr);
}

TEST_F(SceneRender, MeshWithoutAMaterialListDrawsNothing) {
    const std::string bare =
        "Mesh Bare {\n 4;\n -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;;\n"
        " 1;\n 4;0,1,2,3;;\n}\n";
    const std::string painted = QuadMesh("Painted", "1.0;0.0;0.0;1.0;;", "", 4);
    const auto root = Load(bare + painted);
    ASSERT_EQ(root->GetChildMeshCount(), 2);
    EXPECT_EQ(root->GetChildMesh(0)->GetMaterialCount(), 0);
    const QImage picture = Draw(root);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].material.Diffuse, (ColorValue{1, 0, 0, 1}));
    EXPECT_EQ(ChannelDistance(PixelAt(picture, 400, 300), {255, 255, 255}), 0); // the clear colour

    // Merged into one mesh with a painted one, its faces still draw nothing.
    const std::string path = folder_.Write("merged.x", std::string(Header) + bare + painted);
    auto merged = std::make_shared<CD3DMesh>();
    ASSERT_TRUE(merged->InitFromFile(Device3D.get(), path));
    EXPECT_EQ(merged->GetMaterialCount(), 1);
    auto holder = std::make_shared<CD3DFrame>();
    holder->AddMesh(merged);
    Draw(holder);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primitiveCount, 2u); // the painted quad's two triangles only
}

TEST_F(SceneRender, FramesDrawOnTheSharedDeviceWhateverTheyAreGiven) {
    const auto root = Load("Frame Moved {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 3,0,0,1;; }\n" +
                           QuadMesh("Glass", "0.0;0.0;1.0;0.5;;") + "}\n");
    draws_.clear();
    root->Render(nullptr);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].world, MatrixTranslation(3, 0, 0));
    EXPECT_TRUE(draws_[0].alphaBlend);
    EXPECT_EQ(Device3D->GetRenderState(d3d::D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(SceneRender, TexturedTranslucentAndOpaqueMeshesMakeTheExpectedPicture) {
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.fill(QColor(0, 255, 0));
    ASSERT_TRUE(checker.save(QString::fromStdString(folder_.Path() + "/green.png")));
    MediaPath = folder_.Path() + "/";
    Device3D->SetRenderState(d3d::D3DRS_LIGHTING, 0);
    // Left: textured green. Middle: opaque red (unlit: white, modulated by nothing, so use a texture-free
    // lit-off draw). Right: half-transparent over the opaque middle quad.
    const auto root =
        Load(QuadMesh("Textured", "1.0;1.0;1.0;1.0;;", "green.png", -4, 1) +
             QuadMesh("Opaque", "1.0;0.0;0.0;1.0;;", "", 4, 1) +
             "Frame Front {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-1,1;; }\n" +
             QuadMesh("Glass", "0.0;0.0;1.0;0.5;;", "", 4, 2) + "}\n");
    const QImage picture = Draw(root);
    // Unlit, the vertex colour is white: what shows is the texture, or white for untextured subsets,
    // blended by the material's alpha.
    const int left = 400 - 145, right = 400 + 145;
    EXPECT_EQ(ChannelDistance(PixelAt(picture, left, 300), {0, 255, 0}), 0);
    EXPECT_EQ(ChannelDistance(PixelAt(picture, 400, 300), {255, 255, 255}), 0);
    EXPECT_EQ(ChannelDistance(PixelAt(picture, right, 300), {255, 255, 255}), 0);
    // Lit, the materials show.
    Device3D->SetRenderState(d3d::D3DRS_LIGHTING, 1);
    Device3D->SetRenderState(d3d::D3DRS_AMBIENT, 0xFFFFFFFF);
    const QImage lit = Draw(root);
    const Rgb opaqueUnderGlass = PixelAt(lit, right, 300);
    const Rgb glassAlone = PixelAt(lit, right + 55, 300 - 55);
    EXPECT_GT(opaqueUnderGlass.r, 100); // red shows through
    EXPECT_GT(opaqueUnderGlass.b, 100); // under the blue glass
    EXPECT_GT(glassAlone.b, 200);
    EXPECT_GT(glassAlone.r, 100); // white background through the glass
}

// Two quads side by side: the left one follows bone Root, the right one bone Arm.
const std::string SkinnedModel = R"(
Frame Root { Frame Arm { } }
Mesh Body {
 8;
 -3.0;-1.0;0.0;, -3.0;1.0;0.0;, -1.0;1.0;0.0;, -1.0;-1.0;0.0;,
 1.0;-1.0;0.0;, 1.0;1.0;0.0;, 3.0;1.0;0.0;, 3.0;-1.0;0.0;;
 2;
 4;0,1,2,3;, 4;4,5,6,7;;
 MeshNormals { 1; 0.0;0.0;-1.0;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }
 MeshMaterialList { 1; 2; 0,0;; Material { 0.5;0.5;0.5;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
 XSkinMeshHeader { 1; 1; 2; }
 SkinWeights { "Root"; 4; 0,1,2,3; 1.0,1.0,1.0,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
 SkinWeights { "Arm"; 4; 4,5,6,7; 1.0,1.0,1.0,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
}
AnimationSet Raise { Animation A { { Arm } AnimationKey { 2; 2; 0;3;0.0,0.0,0.0;;, 10;3;0.0,6.0,0.0;;; } } }
)";

TEST_F(SceneRender, SkinnedModelFollowsItsAnimatedBones) {
    LoadSkinned = true;
    auto root = std::make_shared<CD3DFrame>();
    auto animation = std::make_shared<CD3DAnimation>();
    ASSERT_TRUE(root->InitFromFile(
        Device3D.get(), folder_.Write("skinned.x", std::string(Header) + SkinnedModel), nullptr, animation));
    const auto body = root->GetChildMesh(0);
    ASSERT_TRUE(body->bSkinned);
    EXPECT_EQ(body->GetBoneCount(), 2);
    EXPECT_EQ(body->GetBoneNames(), (std::vector<std::string>{"Root", "Arm"}));
    root->AttachSkinBones(root);

    auto drawSkin = [&](float time) {
        animation->SetTime(time);
        root->UpdateFrames();
        ClearScene(0xFFFFFFFF);
        Device3D->SetTransform(d3d::D3DTS_WORLD, MatrixIdentity());
        root->RenderSkinned();
        EXPECT_EQ(Device3D->GetRenderState(d3d::D3DRS_VERTEXBLEND), 0u);
        return Device3D->ReadBackBuffer();
    };
    // Arm quad centre at x = 2; 3 units up at time 5 (half of 6).
    const QImage rest = drawSkin(0);
    const QImage raised = drawSkin(5);
    const int armX = 400 + 72, leftX = 400 - 72, restY = 300, raisedY = 300 - 108;
    auto drawn = [](const QImage& picture, int x, int y) { return PixelAt(picture, x, y).r < 250; };
    EXPECT_TRUE(drawn(rest, armX, restY));
    EXPECT_FALSE(drawn(rest, armX, raisedY));
    EXPECT_FALSE(drawn(raised, armX, restY));
    EXPECT_TRUE(drawn(raised, armX, raisedY));
    EXPECT_TRUE(drawn(raised, leftX, restY)); // the Root quad stays
}

} // namespace
} // namespace morvane
