// Pictures drawn through a real OpenGL device: the clear colour, the fixed-function lighting formula,
// the second light, blending and depth order, texture modulation, vertex blending, the aspect of the
// projection, and the same picture after a lost device is reset.
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/TextureCache.h"
#include "support/GLTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace morvane {
namespace {

using namespace d3d;

// Draw copies these structs byte for byte, so the order of the fields here is exactly what the
// device reads for MeshVertexFormat.
struct MeshVertex { // 0x112: position, normal, one texture coordinate pair
    Vector3 position;
    Vector3 normal;
    float u, v;
};

// diffuse is the packed 32-bit ARGB value passed to DrawQuad; for example 0xFF00FF00 comes out as
// pure green in the culling test with lighting off.
struct ColoredVertex { // position, normal, diffuse colour, one texture coordinate pair
    Vector3 position;
    Vector3 normal;
    std::uint32_t diffuse;
    float u, v;
};
constexpr std::uint32_t ColoredFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The weight sits directly after the position, which is the position-plus-one-weight layout that
// D3DFVF_XYZB1 names, followed by the normal.
struct BlendVertex { // one blend weight: world 0 takes the weight, world 1 the rest
    Vector3 position;
    float weight;
    Vector3 normal;
};
constexpr std::uint32_t BlendFormat = D3DFVF_XYZB1 | D3DFVF_NORMAL;

// Clockwise on screen as seen from the default camera (eye at z -20), so it is a front face.
constexpr std::uint32_t QuadIndices[] = {0, 1, 2, 0, 2, 3};

// DrawIndexedPrimitiveUP takes raw bytes, so the vertices are first copied into a byte buffer of
// the same size; a failing ASSERT here returns only from this helper, and the calling test then
// goes on with a failure recorded.
template <class Vertex>
void Draw(std::uint32_t format, const std::vector<Vertex>& vertices, std::span<const std::uint32_t> indices) {
    std::vector<std::byte> bytes(vertices.size() * sizeof(Vertex));
    std::memcpy(bytes.data(), vertices.data(), bytes.size());
    ASSERT_EQ(Device3D->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, format, bytes, indices), D3D_OK);
}

// An argb of 0 selects the untextured-colour layout, so the quad takes its colour from the
// material; any other value is written into every vertex. A fully transparent black vertex colour
// therefore cannot be asked for. The corners run bottom-left, top-left, top-right, bottom-right
// with v = 1 at the bottom, and the normal faces the camera at z -20.
void DrawQuad(float z, float half, std::uint32_t argb = 0) {
    const Vector3 n{0, 0, -1};
    if (argb == 0) {
        Draw<MeshVertex>(MeshVertexFormat,
                         {{{-half, -half, z}, n, 0, 1},
                          {{-half, half, z}, n, 0, 0},
                          {{half, half, z}, n, 1, 0},
                          {{half, -half, z}, n, 1, 1}},
                         QuadIndices);
    } else {
        Draw<ColoredVertex>(ColoredFormat,
                            {{{-half, -half, z}, n, argb, 0, 1},
                             {{-half, half, z}, n, argb, 0, 0},
                             {{half, half, z}, n, argb, 1, 0},
                             {{half, -half, z}, n, argb, 1, 1}},
                            QuadIndices);
    }
}

// Clears to opaque white, runs the drawing inside one scene and takes the picture from the back
// buffer before presenting it.
QImage DrawFrame(const std::function<void()>& draw) {
    ClearScene(0xFFFFFFFF);
    Device3D->BeginScene();
    draw();
    Device3D->EndScene();
    QImage picture = Device3D->ReadBackBuffer();
    PresentScene(nullptr);
    return picture;
}

// Clamps to [0, 1] before scaling and rounds to nearest; for example 0.75 gives 191.25 and so 191,
// and 1.2 gives 255.
int ToByte(float value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// Each test gets its device from CreateDevice after the base set-up, so Device3D is ready in every
// test body.
class Rendering : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice();
    }
};

// The first frame only checks the back-buffer size; the second clear is read back without any
// scene or present, and the corners and centre must all hold the colour exactly.
TEST_F(Rendering, ClearFillsTheTargetWithTheColour) {
    const QImage picture = DrawFrame([] {});
    EXPECT_EQ(picture.size(), QSize(800, 600));
    ClearScene(0xFF336699);
    const QImage cleared = Device3D->ReadBackBuffer();
    for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {400, 300}})
        EXPECT_EQ(ChannelDistance(PixelAt(cleared, x, y), {0x33, 0x66, 0x99}), 0);
}

// The centre pixel (400, 300) lies inside the quad of half-size 5 at z 0 in every frame of this
// test.
TEST_F(Rendering, LitQuadMatchesTheFixedFunctionFormulaAndFollowsTheFillLight) {
    // colour = emissive + material ambient x (global ambient + light ambients)
    //          + material diffuse x sum of light diffuse x max(0, N . -direction)
    const Vector3 normal{0, 0, -1};
    // Only the red components of the material and lights are used, and that one value is put into
    // all three channels. 16/255 is the global ambient level the formula assumes for a freshly
    // created device.
    auto expected = [&](bool fillLight) {
        const Material8 material = DefaultMaterial();
        const float globalAmbient = 16.0f / 255;
        float ambient = globalAmbient + MakeKeyLight().Ambient.r;
        float diffuse = MakeKeyLight().Diffuse.r *
                        std::max(0.0f, Vec3Dot(normal, Vec3Scale(MakeKeyLight().Direction, -1)));
        if (fillLight) {
            ambient += MakeFillLight().Ambient.r;
            diffuse += MakeFillLight().Diffuse.r *
                       std::max(0.0f, Vec3Dot(normal, Vec3Scale(MakeFillLight().Direction, -1)));
        }
        const int value =
            ToByte(material.Emissive.r + material.Ambient.r * ambient + material.Diffuse.r * diffuse);
        return Rgb{value, value, value};
    };
    const QImage keyOnly = DrawFrame([] { DrawQuad(0, 5); });
    EXPECT_LE(ChannelDistance(PixelAt(keyOnly, 400, 300), expected(false)), 2);

    // Toggling twice must bring back the key-only picture exactly, not merely within the tolerance
    // of 2.
    ToggleFillLight();
    const QImage withFill = DrawFrame([] { DrawQuad(0, 5); });
    EXPECT_LE(ChannelDistance(PixelAt(withFill, 400, 300), expected(true)), 2);
    EXPECT_GT(PixelAt(withFill, 400, 300).r, PixelAt(keyOnly, 400, 300).r);

    ToggleFillLight();
    const QImage fillOff = DrawFrame([] { DrawQuad(0, 5); });
    EXPECT_EQ(ChannelDistance(PixelAt(fillOff, 400, 300), PixelAt(keyOnly, 400, 300)), 0);
}

// Each combination of light count, colour source and shading mode is drawn by its own shader program;
// every one must give the formula's colour, up to the most lights the device takes.
TEST_F(Rendering, EveryLightCountAndColourSourceMatchesTheFormula) {
    struct Case {
        int lights;
        bool vertexColour;
        bool flat;
    };
    // 0 lights leaves only emissive plus material ambient times global ambient; 10 lights is
    // beyond MaxLights, so the last two enabled lights must not change the colour.
    const Case cases[] = {{0, false, false}, {1, true, false},  {2, false, true},
                          {3, true, true},   {8, false, false}, {10, true, false}};
    constexpr int MaxLights = 8; // lights enabled beyond this many are not drawn
    constexpr std::uint32_t QuadColour = 0xFF4080C0;
    const Vector3 normal{0, 0, -1};
    Material8 material;
    material.Diffuse = {0.6f, 0.5f, 0.4f, 1};
    material.Ambient = {0.3f, 0.2f, 0.1f, 1};
    material.Emissive = {0.05f, 0.1f, 0.15f, 0};
    Device3D->SetMaterial(material);
    Device3D->SetRenderState(D3DRS_AMBIENT, 0xFF101820);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lights << " lights, vertex colour " << c.vertexColour << ", flat " << c.flat);
        Device3D->SetRenderState(D3DRS_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        // The ambient sums start from D3DRS_AMBIENT 0xFF101820 split into its red, green and blue
        // bytes: 0x10 = 16, 0x18 = 24, 0x20 = 32.
        std::array<float, 3> ambient{16.0f / 255, 24.0f / 255, 32.0f / 255}, diffuse{};
        // All 12 lights are set again for every case, so lights enabled by an earlier case are
        // switched off here; only the first min(lights, 8) are added to the expected sums.
        for (int i = 0; i < 12; ++i) {
            Light8 light;
            light.Type = D3DLIGHT_DIRECTIONAL;
            // x cycles through -0.3, 0 and 0.3 and y through 0 and 0.2, while z is always 1, so
            // every light points into the scene and faces the quad's -z normal.
            light.Direction = Vec3Normalize({0.3f * (i % 3) - 0.3f, 0.2f * (i % 2), 1});
            light.Diffuse = {0.04f + 0.01f * i, 0.03f, 0.02f * (i % 4), 1};
            light.Ambient = {0.01f, 0.02f * (i % 2), 0.015f, 1};
            ASSERT_EQ(Device3D->SetLight(i, light), D3D_OK);
            ASSERT_EQ(Device3D->LightEnable(i, i < c.lights), D3D_OK);
            if (i >= std::min(c.lights, MaxLights))
                continue;
            const float facing =
                std::max(0.0f, Vec3Dot(normal, Vec3Scale(Vec3Normalize(light.Direction), -1)));
            ambient[0] += light.Ambient.r, ambient[1] += light.Ambient.g, ambient[2] += light.Ambient.b;
            diffuse[0] += light.Diffuse.r * facing, diffuse[1] += light.Diffuse.g * facing,
                diffuse[2] += light.Diffuse.b * facing;
        }
        // Only the diffuse term takes the vertex colour 0xFF4080C0; the ambient term keeps using
        // the material's ambient in both cases.
        const ColorValue source =
            c.vertexColour ? ColorValue{0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f, 1} : material.Diffuse;
        const Rgb expected{
            ToByte(material.Emissive.r + material.Ambient.r * ambient[0] + source.r * diffuse[0]),
            ToByte(material.Emissive.g + material.Ambient.g * ambient[1] + source.g * diffuse[1]),
            ToByte(material.Emissive.b + material.Ambient.b * ambient[2] + source.b * diffuse[2])};
        // All four vertices share one normal and one colour, so flat and Gouraud shading must give
        // the same centre pixel.
        const QImage picture = DrawFrame([&] { DrawQuad(0, 5, c.vertexColour ? QuadColour : 0); });
        EXPECT_LE(ChannelDistance(PixelAt(picture, 400, 300), expected), 2);
    }
}

TEST_F(Rendering, BackFacesAreCulledAndLightingOffShowsVertexColours) {
    Device3D->SetRenderState(D3DRS_LIGHTING, 0);
    const QImage front = DrawFrame([] { DrawQuad(0, 5, 0xFF00FF00); });
    EXPECT_EQ(ChannelDistance(PixelAt(front, 400, 300), {0, 255, 0}), 0);
    // The same quad in the opposite winding is a back face under the default culling, so nothing
    // covers the white clear colour.
    const std::uint32_t reversed[] = {0, 2, 1, 0, 3, 2};
    const QImage back = DrawFrame([&] {
        const Vector3 n{0, 0, -1};
        Draw<ColoredVertex>(ColoredFormat,
                            {{{-5, -5, 0}, n, 0xFF00FF00, 0, 0},
                             {{-5, 5, 0}, n, 0xFF00FF00, 0, 0},
                             {{5, 5, 0}, n, 0xFF00FF00, 0, 0},
                             {{5, -5, 0}, n, 0xFF00FF00, 0, 0}},
                            reversed);
    });
    EXPECT_EQ(ChannelDistance(PixelAt(back, 400, 300), {255, 255, 255}), 0);
}

TEST_F(Rendering, DepthKeepsTheNearerSurfaceAndAlphaBlendsOverWhatIsBehind) {
    // With lighting off the vertex colours reach the screen unchanged, so exact colour matches are
    // possible.
    Device3D->SetRenderState(D3DRS_LIGHTING, 0);
    // Near green first, then far red: the red fails the depth test.
    const QImage depth = DrawFrame([] {
        DrawQuad(-1, 3, 0xFF00FF00);
        DrawQuad(1, 5, 0xFFFF0000);
    });
    EXPECT_EQ(ChannelDistance(PixelAt(depth, 400, 300), {0, 255, 0}), 0);
    // Row 140 lies above the smaller green quad but still inside the larger red one.
    EXPECT_EQ(ChannelDistance(PixelAt(depth, 400, 140), {255, 0, 0}), 0); // outside the green quad

    // Blue at alpha a over red gives blue x a + red x (1 - a): 128/255 of 255 is 128 for blue and
    // 127 is left for red.
    Device3D->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device3D->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device3D->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const QImage blended = DrawFrame([] {
        DrawQuad(1, 5, 0xFFFF0000);
        DrawQuad(-1, 3, 0x800000FF); // blue at alpha 128/255
    });
    const float alpha = 128.0f / 255;
    EXPECT_LE(ChannelDistance(PixelAt(blended, 400, 300), {ToByte(1 - alpha), 0, ToByte(alpha)}), 1);
}

// The quad has no vertex colour, so the alpha comes from material.Diffuse.a; black at 0.25 over
// white leaves 0.75 x 255, which ToByte rounds to 191 in each channel.
TEST_F(Rendering, MaterialAlphaComesFromTheDiffuseColour) {
    Device3D->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Device3D->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device3D->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Material8 material;
    material.Emissive = {0, 0, 0, 0};
    material.Diffuse = {0, 0, 0, 0.25f}; // black at a quarter over white
    Device3D->SetMaterial(material);
    Device3D->SetRenderState(D3DRS_AMBIENT, 0);
    const QImage picture = DrawFrame([] { DrawQuad(0, 5); });
    EXPECT_LE(ChannelDistance(PixelAt(picture, 400, 300), {ToByte(0.75f), ToByte(0.75f), ToByte(0.75f)}), 1);
}

// A 4x4 picture gives the three levels 4x4, 2x2 and 1x1. Modulating by the vertex colour
// 0xFFFF80FF halves only green: 128 x 1, 255 x 128/255 and 64 x 1 give (128, 128, 64).
TEST_F(Rendering, TextureModulatesTheColour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(128, 255, 64));
    const auto texture = Device3D->CreateTexture(image);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->LevelCount(), 3);
    Device3D->SetRenderState(D3DRS_LIGHTING, 0);
    Device3D->SetTexture(0, texture);
    const QImage picture = DrawFrame([] { DrawQuad(0, 5, 0xFFFF80FF); });
    EXPECT_LE(ChannelDistance(PixelAt(picture, 400, 300), {128, 128, 64}), 2);
}

// Weight 1 puts the 2-unit quad at x -4 (WORLD), weight 0 at x +4 (WORLD1), and 0.5 halfway, at
// the centre.
TEST_F(Rendering, VertexBlendingWeighsTwoWorldMatrices) {
    Device3D->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    Device3D->SetTransform(D3DTS_WORLD, MatrixTranslation(-4, 0, 0));
    Device3D->SetTransform(D3DTS_WORLD1, MatrixTranslation(4, 0, 0));
    auto quad = [](float weight) {
        const Vector3 n{0, 0, -1};
        return std::vector<BlendVertex>{{{-1, -1, 0}, weight, n},
                                        {{-1, 1, 0}, weight, n},
                                        {{1, 1, 0}, weight, n},
                                        {{1, -1, 0}, weight, n}};
    };
    const QImage left = DrawFrame([&] { Draw(BlendFormat, quad(1), QuadIndices); });
    const QImage middle = DrawFrame([&] { Draw(BlendFormat, quad(0.5f), QuadIndices); });
    const QImage right = DrawFrame([&] { Draw(BlendFormat, quad(0), QuadIndices); });
    // Columns 260 and 540 are 140 pixels either side of the centre, where the left and right quads
    // land.
    auto drawnAt = [](const QImage& picture, int x) { return PixelAt(picture, x, 300).r != 255; };
    EXPECT_TRUE(drawnAt(left, 260) && !drawnAt(left, 400) && !drawnAt(left, 540));
    EXPECT_TRUE(!drawnAt(middle, 260) && drawnAt(middle, 400) && !drawnAt(middle, 540));
    EXPECT_TRUE(!drawnAt(right, 260) && !drawnAt(right, 400) && drawnAt(right, 540));
}

TEST_F(Rendering, SphereStaysRoundInAWideView) {
    // A lit sphere of radius 5 at the origin: its silhouette must be as wide as it is high.
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    // Each ring holds segments + 1 vertices so the seam at phi = 2 pi gets its own copy; a and b
    // are the same segment on neighbouring rings, and each cell becomes two triangles.
    const int rings = 48, segments = 96;
    for (int ring = 0; ring <= rings; ++ring) {
        const float theta = std::numbers::pi_v<float> * ring / rings;
        for (int segment = 0; segment <= segments; ++segment) {
            const float phi = 2 * std::numbers::pi_v<float> * segment / segments;
            const Vector3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                            std::sin(theta) * std::sin(phi)};
            vertices.push_back({Vec3Scale(n, 5), n, 0, 0});
        }
    }
    for (int ring = 0; ring < rings; ++ring)
        for (int segment = 0; segment < segments; ++segment) {
            const std::uint32_t a = ring * (segments + 1) + segment, b = a + segments + 1;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    // Culling is off, so the winding of the generated triangles does not matter.
    Device3D->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const QImage picture = DrawFrame([&] { Draw(MeshVertexFormat, vertices, indices); });
    // The bounds start inverted so that the first drawn pixel sets all four; ASSERT_GT then fails
    // if nothing was drawn at all.
    int left = 800, right = -1, top = 600, bottom = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (PixelAt(picture, x, y).r != 255) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    // In the 800x600 view a wrong aspect in the projection would make the silhouette wider or
    // narrower than it is high.
    EXPECT_NEAR(right - left, bottom - top, 2);
    EXPECT_NEAR((left + right) / 2.0, 400, 2);
    EXPECT_NEAR((top + bottom) / 2.0, 300, 2);
}

TEST_F(Rendering, ResetAfterLossGivesTheSamePictureWithoutReloadingTextures) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("checker.png").toStdString();
    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(255, 200, 0) : qRgb(0, 80, 255));
    ASSERT_TRUE(checker.save(QString::fromStdString(path)));
    // This first load is the cache entry that the reset must keep; texture stays the pointer that
    // later lookups are compared with.
    const auto texture = GetTexture(Device3D.get(), path);
    ASSERT_NE(texture, nullptr);

    auto scene = [&] {
        // Looking the texture up through the cache every frame checks that the cache still hands
        // back the same object after the reset.
        Device3D->SetTexture(0, GetTexture(Device3D.get(), path));
        DrawQuad(0, 5);
    };
    const QImage before = DrawFrame(scene);
    const int uploadsBefore = texture->UploadCount();

    // The file is gone: only the memory copy can bring the texture back.
    QFile::remove(QString::fromStdString(path));
    Device3D->SimulateDeviceLoss();
    // CheckDevice must report the device usable again before the second frame is drawn.
    ASSERT_TRUE(CheckDevice());
    const QImage after = DrawFrame(scene);
    EXPECT_EQ(before, after);
    EXPECT_EQ(GetTexture(Device3D.get(), path), texture);
    EXPECT_EQ(TextureCacheCount, 1);
    // Exactly one more upload: the reset restores the texture from its memory copy once, without a
    // second cache entry.
    EXPECT_EQ(texture->UploadCount(), uploadsBefore + 1);
}

} // namespace
} // namespace morvane
