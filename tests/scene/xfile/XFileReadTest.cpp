// Reading whole files: the same content in every encoding, the lenient text forms, references, data
// layouts as the scene loader reads them, templates, and the D3D-shaped facade.

#include "XFileTestSupport.h"

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileReader.h"
#include "scene/xfile/XFileWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace morvane::xfile::test {
namespace {

// Reads a fixture from the data directory. A failure is recorded and an empty XFile is returned,
// so the test's later checks fail instead of dereferencing a missing result.
XFile ReadFixture(const std::string& name) {
    auto file = ReadXFileFromPath(DataPath(name));
    if (!file) {
        ADD_FAILURE() << file.Error().message;
        return XFile();
    }
    return std::move(*file);
}

// Parameterised over AllEncodings; each case supplies the write options for one encoding and float
// size.
class EveryEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Writes scene.x in the parameter's encoding and reads it back. The Format checks show that the
// reader took the encoding and float size from the header. The dump must match scene.tree, and an
// empty string from ResolveEveryReference means every reference resolved.
TEST_P(EveryEncoding, GivesTheExpectedTree) {
    const XFile source = ReadFixture("scene.x");
    auto bytes = WriteXFile(source, GetParam().options);
    ASSERT_TRUE(bytes) << bytes.Error().message;
    auto file = ReadXFile(*bytes, "scene.x");
    ASSERT_TRUE(file) << file.Error().message;
    EXPECT_EQ(file->Format().encoding, GetParam().options.encoding);
    EXPECT_EQ(file->Format().floatSize, GetParam().options.floatSize);
    EXPECT_EQ(DumpTree(*file), ReadText(DataPath("scene.tree")));
    EXPECT_EQ(ResolveEveryReference(*file), "");
}

// Each case's name becomes the test-name suffix, so the names must be unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(XFile, EveryEncoding, ::testing::ValuesIn(AllEncodings()),
                         [](const auto& info) { return std::string(info.param.name); });

// The lenient file's loose separators and number forms must dump to the same tree as the clean
// file.
TEST(XFileText, LenientSeparatorsAndNumberFormsReadLikeCleanText) {
    EXPECT_EQ(DumpTree(ReadFixture("lenient.x")), DumpTree(ReadFixture("lenient-clean.x")));
}

TEST(XFileReferences, ResolveByNameByGuidAndByBoth) {
    const XFile file = ReadFixture("scene.x");
    const XObject* jaw = file.FindObject("Jaw");
    ASSERT_NE(jaw, nullptr);
    const XObject* talk = file.FindObject("Talk");
    ASSERT_NE(talk, nullptr);
    // Each of these animations opens with a reference to Jaw, by name, by GUID or by both. Every
    // one must resolve to the very same object, which is checked by pointer.
    for (const char* animation : {"OpenJaw", "ByGuid", "ByBoth"}) {
        const XObject* object = file.FindObject(animation);
        ASSERT_NE(object, nullptr) << animation;
        const XChild& first = object->Children().front();
        ASSERT_TRUE(first.IsReference());
        auto resolved = first.Resolve();
        ASSERT_TRUE(resolved) << resolved.Error().message;
        EXPECT_EQ(*resolved, jaw) << animation;
    }

    // The third child of Quad is the material list, and its first child is a reference that
    // resolves to RedMaterial.
    const XObject* materials = file.FindObject("Quad")->Children()[2].Object();
    ASSERT_EQ(materials->TemplateName(), "TID_D3DRMMeshMaterialList");
    auto red = materials->Children()[0].Resolve();
    ASSERT_TRUE(red);
    EXPECT_EQ((*red)->Name(), "RedMaterial");

    XReference wrongGuid{"Jaw", Guid::Parse("<00000000-0000-0000-0000-000000000001>"), {}};
    wrongGuid.place.line = 4;
    wrongGuid.place.column = 2;
    auto failed = file.Resolve(wrongGuid);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Error().kind, XErrorKind::UnresolvedReference);
    EXPECT_EQ(failed.Error().message, DataPath("scene.x") +
                                          ": line 4, column 2: reference to 'Jaw' "
                                          "<00000000-0000-0000-0000-000000000001> matches no data object");
}

// Copies sizeof(std::array<T, N>) bytes starting offset bytes into member; an empty member name
// counts from the start of the object's data. On failure the error is recorded and zeros are
// returned.
template <typename T, std::size_t N>
std::array<T, N> ReadArray(const XObject& object, std::string_view member, std::size_t offset) {
    std::array<T, N> values{};
    auto status = object.GetDataFromOffset(member, offset, sizeof values, values.data());
    EXPECT_TRUE(status) << status.Error().message;
    return values;
}

TEST(XFileLayout, MeshVerticesAndFaces) {
    const XFile file = ReadFixture("scene.x");
    const XObject& mesh = *file.FindObject("Quad");
    EXPECT_EQ(mesh.TemplateName(), "TID_D3DRMMesh");
    // The data is 4 (nVertices) + 4 vertices × 12 + 4 (nFaces) + 2 faces × 16 = 88 bytes, so
    // nFaces sits at 4 + 48 = 52.
    EXPECT_EQ(mesh.Data().size(), 4u + 4 * 12 + 4 + 2 * 16);
    EXPECT_EQ(*mesh.MemberOffset("nFaces"), 52u);
    EXPECT_EQ((ReadArray<std::uint32_t, 1>(mesh, "nVertices", 0)[0]), 4u);
    EXPECT_EQ((ReadArray<float, 6>(mesh, "vertices", 0)), (std::array<float, 6>{-1, -1, 0, 1, -1, 0}));
    // Offset 40 is 4 + 3 × 12, which is the fourth vertex.
    EXPECT_EQ((ReadArray<float, 3>(mesh, "", 40)), (std::array<float, 3>{-1, 1, 0}));
    // Each face is stored as its corner count followed by its indices: 3,0,1,2 and then 3,0,2,3.
    EXPECT_EQ((ReadArray<std::uint32_t, 8>(mesh, "faces", 0)),
              (std::array<std::uint32_t, 8>{3, 0, 1, 2, 3, 0, 2, 3}));

    std::uint32_t beyond = 0;
    // The faces member is 32 bytes, and 4 bytes at offset 30 would end at 34. The read is refused
    // as OutOfRange rather than clipped.
    auto outside = mesh.GetDataFromOffset("faces", 30, 4, &beyond);
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.Error().kind, XErrorKind::OutOfRange);
    EXPECT_EQ(outside.Error().message,
              "object 'Quad' (Mesh): 4 bytes at offset 30 run past the 32 bytes of member 'faces'");
    auto unknown = mesh.GetDataFromOffset("colours", 0, 4, &beyond);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.Error().message, "object 'Quad' of template 'Mesh' has no member 'colours'");
}

TEST(XFileLayout, MaterialListWithMaterialsAndTexture) {
    const XFile file = ReadFixture("scene.x");
    const XObject& list = *file.FindObject("Quad")->Children()[2].Object();
    // The counts 2 and 2, followed by one material index per face: face 0 uses material 0 and face
    // 1 uses material 1.
    EXPECT_EQ((ReadArray<std::uint32_t, 4>(list, "", 0)), (std::array<std::uint32_t, 4>{2, 2, 0, 1}));

    const XObject& red = *file.FindObject("RedMaterial");
    // 44 bytes = RGBA 16 + power 4 + specular 12 + emissive 12. The first five floats are the
    // colour and a power of 12.5.
    EXPECT_EQ(red.Data().size(), 44u);
    EXPECT_EQ((ReadArray<float, 5>(red, "", 0)), (std::array<float, 5>{1, 0, 0, 0.5f, 12.5f}));
    // A named member makes the offset relative to that member, so 0 here means the first float of
    // emissiveColor.
    EXPECT_EQ((ReadArray<float, 3>(red, "emissiveColor", 0)), (std::array<float, 3>{0, 0, 0.125f}));
    EXPECT_EQ(red.ObjectGuid()->Format(), "<A1B2C3D4-0001-0002-0003-000405060708>");

    const XObject& skin = *list.Children()[1].Object();
    EXPECT_EQ(skin.Name(), "Skin");
    const XObject& texture = *skin.Children()[0].Object();
    EXPECT_EQ(texture.TemplateName(), "TID_D3DRMTextureFilename");
    // The single string member takes 4 bytes in Data, and its text is read through StringAt.
    EXPECT_EQ(texture.Data().size(), 4u);
    EXPECT_EQ(*texture.StringAt(0), "textures\\\\skin.png");
}

TEST(XFileLayout, AnimationKeysAndFrameMatrix) {
    const XFile file = ReadFixture("scene.x");
    const XObject& animation = *file.FindObject("OpenJaw");
    // The reference to Jaw comes first, followed by the keys and, last, the options.
    ASSERT_EQ(animation.Children().size(), 5u);

    const XObject& rotation = *animation.Children()[1].Object();
    EXPECT_EQ(rotation.TemplateName(), "TID_D3DRMAnimationKey");
    // keyType 0 and 2 keys. Each key is a time, a value count and 4 floats, which is 24 bytes. The
    // second key therefore starts at 8 + 24, and its quaternion starts 8 bytes further on.
    EXPECT_EQ((ReadArray<std::uint32_t, 2>(rotation, "", 0)), (std::array<std::uint32_t, 2>{0, 2}));
    ASSERT_EQ(rotation.Data().size(), 8u + 2 * 24);
    EXPECT_EQ((ReadArray<std::uint32_t, 2>(rotation, "", 8 + 24)), (std::array<std::uint32_t, 2>{160, 4}));
    EXPECT_EQ((ReadArray<float, 4>(rotation, "", 8 + 24 + 8)),
              (std::array<float, 4>{0.7071068f, 0.7071068f, 0, 0}));

    const XObject& matrixKey = *animation.Children()[3].Object();
    // keyType 4 with 1 key, at time 80 with 16 values. That key is 8 + 64 = 72 bytes after the
    // 8-byte header.
    EXPECT_EQ(matrixKey.Data().size(), 8u + 72);
    EXPECT_EQ((ReadArray<std::uint32_t, 4>(matrixKey, "", 0)), (std::array<std::uint32_t, 4>{4, 1, 80, 16}));
    EXPECT_EQ(animation.Children()[4].Object()->TemplateName(), "TID_D3DRMAnimationOptions");

    const XObject& transform = *file.FindObject("Body")->Children()[0].Object();
    EXPECT_EQ(transform.TemplateName(), "TID_D3DRMFrameTransformMatrix");
    // 16 floats; offset 48 reaches floats 12 to 15, the matrix's fourth row.
    EXPECT_EQ(transform.Data().size(), 64u);
    EXPECT_EQ((ReadArray<float, 4>(transform, "frameMatrix", 48)),
              (std::array<float, 4>{1.5f, -2, 3.25f, 1}));
}

TEST(XFileTemplates, StandardTemplatesCarryTheirPublishedTypeNames) {
    const std::pair<const char*, const char*> expected[] = {
        {"Header", "TID_DXFILEHeader"},
        {"Frame", "TID_D3DRMFrame"},
        {"FrameTransformMatrix", "TID_D3DRMFrameTransformMatrix"},
        {"Mesh", "TID_D3DRMMesh"},
        {"MeshNormals", "TID_D3DRMMeshNormals"},
        {"MeshTextureCoords", "TID_D3DRMMeshTextureCoords"},
        {"MeshVertexColors", "TID_D3DRMMeshVertexColors"},
        {"MeshMaterialList", "TID_D3DRMMeshMaterialList"},
        {"MeshFaceWraps", "TID_D3DRMMeshFaceWraps"},
        {"Material", "TID_D3DRMMaterial"},
        {"TextureFilename", "TID_D3DRMTextureFilename"},
        {"AnimationSet", "TID_D3DRMAnimationSet"},
        {"Animation", "TID_D3DRMAnimation"},
        {"AnimationKey", "TID_D3DRMAnimationKey"},
        {"AnimationOptions", "TID_D3DRMAnimationOptions"},
        {"Boolean", "TID_D3DRMBoolean"},
        {"XSkinMeshHeader", "DXFILEOBJ_XSkinMeshHeader"},
        {"SkinWeights", "DXFILEOBJ_SkinWeights"},
        {"VertexDuplicationIndices", "DXFILEOBJ_VertexDuplicationIndices"},
        {"AnimTicksPerSecond", "DXFILEOBJ_AnimTicksPerSecond"},
        {"FVFData", "DXFILEOBJ_FVFData"},
        {"PatchMesh", "DXFILEOBJ_PatchMesh"},
    };
    // Each default template must be registered and must report its standard type name.
    for (const auto& [name, typeName] : expected) {
        auto record = XTemplateRegistry::Defaults().Find(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->typeName, typeName) << name;
    }
    // A layout the templates derive: Material is fixed, Mesh is not.
    EXPECT_EQ(XTemplateRegistry::Defaults().Find("Material")->fixedSize, 44u);
    // Material has only fixed members, so its size is known (44). Mesh has arrays sized by counts
    // in the data, so it has none.
    EXPECT_EQ(XTemplateRegistry::Defaults().Find("Mesh")->fixedSize, std::nullopt);
}

TEST(XFileTemplates, DeclaredTemplatesServeLaterFilesAndRedeclarationsKeepTheirTypeName) {
    XTemplateRegistry registry;
    registry.RegisterDefaultTemplates();
    // Mesh is redeclared with its own GUID and keeps TID_D3DRMMesh. Blink is new and becomes
    // usable by files read with this registry.
    auto status = registry.RegisterTemplates(R"(
template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices];
  DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template Blink { <11111111-2222-3333-4444-555555555555> FLOAT closedness; array WORD frames[2]; })");
    ASSERT_TRUE(status) << status.Error().message;
    EXPECT_EQ(registry.Find("Mesh")->typeName, "TID_D3DRMMesh");

    // The reader needs the 16-byte header. Blink's WORD array frames[2] takes "3, 4".
    const std::string text = "xof 0303txt 0032\nBlink b { 0.5; 3, 4; }\n";
    auto file = ReadXFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                          "blink.x", registry);
    ASSERT_TRUE(file) << file.Error().message;
    EXPECT_EQ(DumpTree(*file), "Blink 'b': closedness=0.5 frames=[3,4]\n");
}

TEST(XFileReaderFacade, WalksObjectsAndChildrenAsTheSceneLoaderDoes) {
    XFileReader reader;
    auto withoutTemplates = reader.CreateEnumObject(DataPath("scene.x"));
    ASSERT_FALSE(withoutTemplates);
    EXPECT_EQ(withoutTemplates.Error().message,
              DataPath("scene.x") + ": line 15, column 1: object of unknown template 'Header'");

    reader.RegisterDefaultTemplates();
    auto enumerator = reader.CreateEnumObject(DataPath("scene.x"));
    ASSERT_TRUE(enumerator) << enumerator.Error().message;
    std::vector<std::string> topLevel;
    std::optional<XFileDataObject> body;
    // GetNextDataObject yields nothing once the top level is exhausted, which ends the loop.
    while (auto object = enumerator->GetNextDataObject()) {
        topLevel.emplace_back(object->GetType());
        if (object->GetName() == "Body")
            body = object;
    }
    // GetType gives the published type name where a template has one, or a plain name, as for
    // Sampler.
    EXPECT_THAT(topLevel, ::testing::ElementsAre("TID_DXFILEHeader", "TID_D3DRMMaterial", "TID_D3DRMFrame",
                                                 "Sampler", "TID_D3DRMAnimationSet"));
    ASSERT_TRUE(body);
    std::vector<std::string> children;
    // All of Body's children are data objects rather than references.
    while (auto child = body->GetNextObject()) {
        ASSERT_TRUE(child->IsDataObject());
        children.emplace_back(child->AsDataObject()->GetType());
    }
    EXPECT_THAT(children,
                ::testing::ElementsAre("TID_D3DRMFrameTransformMatrix", "TID_D3DRMMesh", "TID_D3DRMFrame"));

    auto missing = reader.CreateEnumObject(DataPath("no-such-file.x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error().kind, XErrorKind::CannotOpen);
    // The message adds the system's reason to the path.
    EXPECT_EQ(missing.Error().message,
              DataPath("no-such-file.x") + ": cannot open (No such file or directory)");
}

TEST(XFileReaderFacade, ReferenceChildResolvesToTheNamedObject) {
    XFileReader reader;
    reader.RegisterDefaultTemplates();
    auto enumerator = reader.CreateEnumObject(DataPath("scene.x"));
    ASSERT_TRUE(enumerator);
    std::optional<XFileDataObject> set;
    // The loop keeps the last top-level object, which is the animation set.
    while (auto object = enumerator->GetNextDataObject())
        set = object; // the animation set is last
    // The set's first child is an animation, and that animation's first child is a reference.
    auto animation = set->GetNextObject()->AsDataObject();
    ASSERT_TRUE(animation);
    auto reference = animation->GetNextObject();
    ASSERT_TRUE(reference && reference->IsReference());
    auto frame = reference->Resolve();
    ASSERT_TRUE(frame) << frame.Error().message;
    EXPECT_EQ(frame->GetName(), "Jaw");
    EXPECT_EQ(frame->GetType(), "TID_D3DRMFrame");
    float matrix[16] = {};
    // Jaw's first child is its transform matrix; matrix[13] is the second float of the fourth row.
    ASSERT_TRUE(frame->GetNextObject()->AsDataObject()->GetDataFromOffset("", 0, 64, matrix));
    EXPECT_EQ(matrix[13], -0.5f);
}

} // namespace
} // namespace morvane::xfile::test
