/*
 * Builds the registry of .x templates, which records how each one is laid out and lets callers
 * look it up by name or GUID. The standard set starts out as .x text in kDefaultTemplates.
 * Defaults parses that text once into a static registry, and RegisterDefaultTemplates shares its
 * records into other registries. Every record passes CheckTemplate before it is stored.
 * CheckTemplate works out the template's fixed byte size, its minimum value count, its nesting
 * depth and its uniform primitive, so that later reads can be sized from these fields. AddChecked
 * keeps three indexes in step over one vector: byName_, byGuid_ and a case-folded name index that
 * covers standard GUIDs only.
 */
#include "scene/xfile/XFile.h"
#include "scene/xfile/XParser.h"
#include "scene/xfile/XToken.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace morvane::xfile {

namespace {

// The standard templates in .x syntax, as the published template reference gives them. Boolean and
// MeshFaceWraps carry their later GUIDs; files that declare the older ones still read, since a file's
// own declaration replaces ours.
constexpr std::string_view kDefaultTemplates = R"(
template Header { <3D82AB43-62DA-11cf-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }
template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <F6F23F44-7686-11cf-8F52-0040333594A3> FLOAT u; FLOAT v; }
template Matrix4x4 { <F6F23F45-7686-11cf-8F52-0040333594A3> array FLOAT matrix[16]; }
template ColorRGBA { <35FF44E0-6C7C-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <D3E16E81-7835-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630B820-7842-11cf-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }
template Boolean { <537DA6A0-CA37-11d0-941C-0080C80CFA7B> DWORD truefalse; }
template Boolean2d { <4885AE63-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template MaterialWrap { <4885AE60-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }
template TextureFilename { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }
template Material {
    <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
    ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...]
}
template MeshFace { <3D82AB5F-62DA-11cf-AB39-0020AF71E433> DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { <ED1EC5C0-C0A8-11D0-941C-0080C80CFA7B> DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { <F6F23F40-7686-11cf-8F52-0040333594A3> DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList {
    <F6F23F42-7686-11cf-8F52-0040333594A3>
    DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes];
    [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]
}
template MeshNormals {
    <F6F23F43-7686-11cf-8F52-0040333594A3>
    DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals];
}
template MeshVertexColors { <1630B821-7842-11cf-8F52-0040333594A3> DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh {
    <3D82AB44-62DA-11cf-AB39-0020AF71E433>
    DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...]
}
template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> Matrix4x4 frameMatrix; }
template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }
template FloatKeys { <10DD46A9-775B-11cf-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <F406B180-7B3B-11cf-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }
template AnimationKey { <10DD46A8-775B-11cf-8F52-0040333594A3> DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { <E2BF56C0-840F-11cf-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }
template Animation { <3D82AB4F-62DA-11cf-AB39-0020AF71E433> [...] }
template AnimationSet { <3D82AB50-62DA-11cf-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>] }
template AnimTicksPerSecond { <9E415A43-7BA6-4a73-8743-B73D47E88476> DWORD AnimTicksPerSecond; }
template InlineData { <3A23EEA0-94B1-11d0-AB39-0020AF71E433> [BINARY] }
template Url { <3A23EEA1-94B1-11d0-AB39-0020AF71E433> DWORD nUrls; array STRING urls[nUrls]; }
template ProgressiveMesh { <8A63C360-997D-11d0-941C-0080C80CFA7B> [Url <3A23EEA1-94B1-11d0-AB39-0020AF71E433>, InlineData <3A23EEA0-94B1-11d0-AB39-0020AF71E433>] }
template Guid { <A42790E0-7810-11cf-8F52-0040333594A3> DWORD data1; WORD data2; WORD data3; array UCHAR data4[8]; }
template StringProperty { <7F0F21E0-BFE1-11d1-82C0-00A0C9697271> STRING key; STRING value; }
template PropertyBag { <7F0F21E1-BFE1-11d1-82C0-00A0C9697271> [StringProperty <7F0F21E0-BFE1-11d1-82C0-00A0C9697271>] }
template ExternalVisual { <98116AA0-BDBA-11d1-82C0-00A0C9697271> Guid guidExternalVisual; [...] }
template RightHanded { <7F5D5EA0-D53A-11d1-82C0-00A0C9697271> DWORD bRightHanded; }
template XSkinMeshHeader { <3CF169CE-FF7C-44ab-93C0-F78F62D172E2> WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { <B8D65549-D7C9-4995-89CF-53A9A8B031E3> DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights {
    <6F0D123B-BAD2-4167-A0D0-80224F25FABB>
    STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights];
    Matrix4x4 matrixOffset;
}
template FaceAdjacency { <A64C844A-E282-4756-8B80-250CDE04398C> DWORD nIndices; array DWORD indices[nIndices]; }
template Patch { <A3EB5D44-FC22-429D-9AFB-3221CB9719A6> DWORD nControlIndices; array DWORD controlIndices[nControlIndices]; }
template PatchMesh {
    <D02C95CC-EDBA-4305-9B5D-1820D7704BDD>
    DWORD nVertices; array Vector vertices[nVertices]; DWORD nPatches; array Patch patches[nPatches]; [...]
}
template PatchMesh9 {
    <B9EC94E1-B9A6-4251-BA18-94893F02C0EA>
    DWORD Type; DWORD Degree; DWORD Basis; DWORD nVertices; array Vector vertices[nVertices];
    DWORD nPatches; array Patch patches[nPatches]; [...]
}
template FVFData { <B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897> DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { <F752461C-1E23-48f6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage; DWORD UsageIndex; }
template DeclData {
    <BF22E553-292C-4781-9FEA-62BD554BDD93>
    DWORD nElements; array VertexElement Elements[nElements]; DWORD nDWords; array DWORD data[nDWords];
}
template EffectFloats { <F1CFE2B3-0DE3-4e28-AFA1-155A750A282D> DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectString { <D55B097E-BDB6-4c52-B03D-6051C89D0E42> STRING Value; }
template EffectDWord { <622C0ED0-956E-4da9-908A-2AF94F3CE716> DWORD Value; }
template EffectParamFloats { <3014B9A0-62F5-478c-9B86-E4AC9F4E418B> STRING ParamName; DWORD nFloats; array FLOAT Floats[nFloats]; }
template EffectParamString { <1DBC4C88-94C1-46ee-9076-2C28818C9481> STRING ParamName; STRING Value; }
template EffectParamDWord { <E13963BC-AE51-4c5d-B00F-CFA3A9D97CE5> STRING ParamName; DWORD Value; }
template EffectInstance { <E331F7E4-0559-4cc2-8E99-1CEC1657928F> STRING EffectFilename; [...] }
template CompressedAnimationSet {
    <7F9B00B3-F125-4890-876E-1C42BF697C4D>
    DWORD CompressedBlockSize; FLOAT TicksPerSec; DWORD PlaybackType; DWORD BufferLength;
    array DWORD CompressedData[BufferLength];
}
)";

// One row of kStandardNames: a GUID in text form without braces or angle brackets, and the
// constant name that StandardTypeName returns for it.
struct StandardName {
    std::string_view guid;
    std::string_view name;
};

// The published GUID names. Older GUIDs of Boolean and MeshFaceWraps map to the same names.
constexpr StandardName kStandardNames[] = {
    {"3D82AB43-62DA-11cf-AB39-0020AF71E433", "TID_DXFILEHeader"},
    {"3D82AB5E-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMVector"},
    {"F6F23F44-7686-11cf-8F52-0040333594A3", "TID_D3DRMCoords2d"},
    {"F6F23F45-7686-11cf-8F52-0040333594A3", "TID_D3DRMMatrix4x4"},
    {"35FF44E0-6C7C-11cf-8F52-0040333594A3", "TID_D3DRMColorRGBA"},
    {"D3E16E81-7835-11cf-8F52-0040333594A3", "TID_D3DRMColorRGB"},
    {"1630B820-7842-11cf-8F52-0040333594A3", "TID_D3DRMIndexedColor"},
    {"537DA6A0-CA37-11d0-941C-0080C80CFA7B", "TID_D3DRMBoolean"},
    {"4885AE61-78E8-11cf-8F52-0040333594A3", "TID_D3DRMBoolean"},
    {"4885AE63-78E8-11cf-8F52-0040333594A3", "TID_D3DRMBoolean2d"},
    {"4885AE60-78E8-11cf-8F52-0040333594A3", "TID_D3DRMMaterialWrap"},
    {"A42790E1-7810-11cf-8F52-0040333594A3", "TID_D3DRMTextureFilename"},
    {"3D82AB4D-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMMaterial"},
    {"3D82AB5F-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMMeshFace"},
    {"ED1EC5C0-C0A8-11D0-941C-0080C80CFA7B", "TID_D3DRMMeshFaceWraps"},
    {"4885AE62-78E8-11cf-8F52-0040333594A3", "TID_D3DRMMeshFaceWraps"},
    {"F6F23F40-7686-11cf-8F52-0040333594A3", "TID_D3DRMMeshTextureCoords"},
    {"F6F23F42-7686-11cf-8F52-0040333594A3", "TID_D3DRMMeshMaterialList"},
    {"F6F23F43-7686-11cf-8F52-0040333594A3", "TID_D3DRMMeshNormals"},
    {"1630B821-7842-11cf-8F52-0040333594A3", "TID_D3DRMMeshVertexColors"},
    {"3D82AB44-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMMesh"},
    {"F6F23F41-7686-11cf-8F52-0040333594A3", "TID_D3DRMFrameTransformMatrix"},
    {"3D82AB46-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMFrame"},
    {"10DD46A9-775B-11cf-8F52-0040333594A3", "TID_D3DRMFloatKeys"},
    {"F406B180-7B3B-11cf-8F52-0040333594A3", "TID_D3DRMTimedFloatKeys"},
    {"10DD46A8-775B-11cf-8F52-0040333594A3", "TID_D3DRMAnimationKey"},
    {"E2BF56C0-840F-11cf-8F52-0040333594A3", "TID_D3DRMAnimationOptions"},
    {"3D82AB4F-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMAnimation"},
    {"3D82AB50-62DA-11cf-AB39-0020AF71E433", "TID_D3DRMAnimationSet"},
    {"3A23EEA0-94B1-11d0-AB39-0020AF71E433", "TID_D3DRMInlineData"},
    {"3A23EEA1-94B1-11d0-AB39-0020AF71E433", "TID_D3DRMUrl"},
    {"8A63C360-997D-11d0-941C-0080C80CFA7B", "TID_D3DRMProgressiveMesh"},
    {"A42790E0-7810-11cf-8F52-0040333594A3", "TID_D3DRMGuid"},
    {"7F0F21E0-BFE1-11d1-82C0-00A0C9697271", "TID_D3DRMStringProperty"},
    {"7F0F21E1-BFE1-11d1-82C0-00A0C9697271", "TID_D3DRMPropertyBag"},
    {"98116AA0-BDBA-11d1-82C0-00A0C9697271", "TID_D3DRMExternalVisual"},
    {"7F5D5EA0-D53A-11d1-82C0-00A0C9697271", "TID_D3DRMRightHanded"},
    {"3CF169CE-FF7C-44ab-93C0-F78F62D172E2", "DXFILEOBJ_XSkinMeshHeader"},
    {"B8D65549-D7C9-4995-89CF-53A9A8B031E3", "DXFILEOBJ_VertexDuplicationIndices"},
    {"6F0D123B-BAD2-4167-A0D0-80224F25FABB", "DXFILEOBJ_SkinWeights"},
    {"A64C844A-E282-4756-8B80-250CDE04398C", "DXFILEOBJ_FaceAdjacency"},
    {"A3EB5D44-FC22-429D-9AFB-3221CB9719A6", "DXFILEOBJ_Patch"},
    {"D02C95CC-EDBA-4305-9B5D-1820D7704BDD", "DXFILEOBJ_PatchMesh"},
    {"B9EC94E1-B9A6-4251-BA18-94893F02C0EA", "DXFILEOBJ_PatchMesh9"},
    {"B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897", "DXFILEOBJ_FVFData"},
    {"F752461C-1E23-48f6-B9F8-8350850F336F", "DXFILEOBJ_VertexElement"},
    {"BF22E553-292C-4781-9FEA-62BD554BDD93", "DXFILEOBJ_DeclData"},
    {"F1CFE2B3-0DE3-4e28-AFA1-155A750A282D", "DXFILEOBJ_EffectFloats"},
    {"D55B097E-BDB6-4c52-B03D-6051C89D0E42", "DXFILEOBJ_EffectString"},
    {"622C0ED0-956E-4da9-908A-2AF94F3CE716", "DXFILEOBJ_EffectDWord"},
    {"3014B9A0-62F5-478c-9B86-E4AC9F4E418B", "DXFILEOBJ_EffectParamFloats"},
    {"1DBC4C88-94C1-46ee-9076-2C28818C9481", "DXFILEOBJ_EffectParamString"},
    {"E13963BC-AE51-4c5d-B00F-CFA3A9D97CE5", "DXFILEOBJ_EffectParamDWord"},
    {"E331F7E4-0559-4cc2-8E99-1CEC1657928F", "DXFILEOBJ_EffectInstance"},
    {"9E415A43-7BA6-4a73-8743-B73D47E88476", "DXFILEOBJ_AnimTicksPerSecond"},
    {"7F9B00B3-F125-4890-876E-1C42BF697C4D", "DXFILEOBJ_CompressedAnimationSet"},
};

// Every primitive other than Float, Double and String counts as an integer here, so only such
// members may size an array.
bool IsInteger(XPrimitive primitive) {
    return primitive != XPrimitive::Float && primitive != XPrimitive::Double &&
           primitive != XPrimitive::String;
}

// Nothing a template describes may need more than this many bytes or values: object data is indexed
// with 32 bits, and every value takes at least a byte of input.
constexpr std::uint64_t kMaxDescribed = 0xffffffffu;

// a * b and a + b, or nothing when the result passes kMaxDescribed.
std::optional<std::uint64_t> CheckedProduct(std::uint64_t a, std::uint64_t b) {
    // The builtin gives the full product or reports that it wrapped in 64 bits. The result is also
    // refused when it fits but exceeds kMaxDescribed.
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result) || result > kMaxDescribed)
        return std::nullopt;
    return result;
}
// Works like CheckedProduct, for addition.
std::optional<std::uint64_t> CheckedSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t result = 0;
    if (__builtin_add_overflow(a, b, &result) || result > kMaxDescribed)
        return std::nullopt;
    return result;
}

// Lowers ASCII A-Z only, so other bytes match only when they are exactly equal.
std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

} // namespace

// Packs the four GUID fields into 16 bytes in host byte order and hashes them with KeyedHash.
// Equal GUIDs therefore hash equally.
std::size_t Guid::Hash::operator()(const Guid& guid) const noexcept {
    std::uint8_t bytes[16];
    std::memcpy(bytes, &guid.data1, 4);
    std::memcpy(bytes + 4, &guid.data2, 2);
    std::memcpy(bytes + 6, &guid.data3, 2);
    std::memcpy(bytes + 8, guid.data4.data(), 8);
    return static_cast<std::size_t>(KeyedHash(bytes, sizeof bytes));
}

// The map is built on the first call and is then shared; static local initialisation runs once,
// even under threads. When two rows share a GUID, emplace keeps the first. An older GUID and a
// newer one may both map to the same name.
std::optional<std::string_view> StandardTypeName(const Guid& guid) {
    static const auto table = [] {
        std::unordered_map<Guid, std::string_view, Guid::Hash> parsed;
        for (const StandardName& entry : kStandardNames)
            parsed.emplace(*Guid::Parse(entry.guid), entry.name);
        return parsed;
    }();
    const auto found = table.find(guid);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

// Takes the record by value, fills in dimensionMembers, fixedSize, minimumValues, nestingDepth,
// uniformPrimitive and typeName, and returns it. Member templates must already be checked, because
// their derived fields are read here. Example with MeshFace: nFaceVertexIndices adds one fixed
// value. faceVertexIndices is sized by that member, so the record gets no fixedSize, a
// minimumValues of 1 and no uniform primitive.
Expected<XTemplate> CheckTemplate(XTemplate record) {
    auto fail = [&](std::string what) {
        return XError{XErrorKind::BadTemplate, "template '" + record.name + "': " + what};
    };
    // Running totals across members. isFixed and isUniform only ever go from true to false. depth
    // counts this template as level 1.
    std::uint64_t fixedSize = 0;
    bool isFixed = true;
    std::uint64_t minimumValues = 0;
    std::optional<XPrimitive> uniform;
    bool isUniform = true;
    std::size_t depth = 1;
    const std::string limit = std::to_string(kMaxDescribed);

    for (std::size_t index = 0; index < record.members.size(); ++index) {
        XMember& member = record.members[index];
        // A member has either a primitive or a template type; having both or neither is rejected.
        if (member.primitive.has_value() == (member.templateType != nullptr))
            return fail("member '" + member.name + "' needs exactly one type");
        // Holds one entry per dimension. Only entries for dimensions with a memberName carry
        // meaning, the index of the sizing member; fixed dimensions keep 0.
        member.dimensionMembers.assign(member.dimensions.size(), 0);
        std::uint64_t count = 1;
        bool fixedCount = true;
        for (std::size_t d = 0; d < member.dimensions.size(); ++d) {
            const XArrayDimension& dimension = member.dimensions[d];
            // A literal dimension multiplies into count. Example: array FLOAT matrix[16] gives a
            // count of 16.
            if (dimension.memberName.empty()) {
                const auto product = CheckedProduct(count, dimension.fixedCount);
                if (!product)
                    return fail("array '" + member.name + "' has more than " + limit + " elements");
                count = *product;
                continue;
            }
            fixedCount = false;
            // found starts at index, which means not found. Only earlier members are searched, and
            // the last one with a matching name wins.
            std::size_t found = index;
            for (std::size_t earlier = 0; earlier < index; ++earlier) {
                if (record.members[earlier].name == dimension.memberName)
                    found = earlier;
            }
            if (found == index)
                return fail("array '" + member.name + "' is sized by '" + dimension.memberName +
                            "', which is no earlier member");
            const XMember& sizer = record.members[found];
            // The sizer must be a single integer, not an array and not a template, so that its
            // value is known when the array is read.
            if (!sizer.primitive || !IsInteger(*sizer.primitive) || !sizer.dimensions.empty())
                return fail("array '" + member.name + "' is sized by '" + dimension.memberName +
                            "', which is not a single integer");
            member.dimensionMembers[d] = found;
        }

        // Element defaults are for one primitive value. For a nested template, the nested record's
        // own derived fields are used.
        std::uint64_t elementSize = 0;
        std::uint64_t elementValues = 1;
        std::optional<XPrimitive> elementUniform;
        bool elementFixed = true;
        if (member.primitive) {
            if (*member.primitive == XPrimitive::String)
                isUniform = false;
            elementSize = PrimitiveSize(*member.primitive);
            elementUniform = member.primitive;
        } else {
            const XTemplate& nested = *member.templateType;
            // Depth grows one level past the deepest member template, and kMaxTemplateDepth caps
            // it.
            depth = std::max(depth, nested.nestingDepth + 1);
            elementFixed = nested.fixedSize.has_value();
            elementSize = nested.fixedSize.value_or(0);
            elementValues = nested.minimumValues;
            elementUniform = nested.uniformPrimitive;
            if (!nested.uniformPrimitive)
                isUniform = false;
        }
        if (depth > kMaxTemplateDepth)
            return fail("templates nest deeper than " + std::to_string(kMaxTemplateDepth));
        // The total byte size is known only while every count and element size is fixed. Once one
        // is not, fixedSize stops growing, but the loop still checks later members.
        if (!fixedCount || !elementFixed) {
            isFixed = false;
        } else {
            const auto bytes = CheckedProduct(elementSize, count);
            const auto sum = bytes ? CheckedSum(fixedSize, *bytes) : std::nullopt;
            if (!sum)
                return fail("member '" + member.name + "' brings the data past " + limit + " bytes");
            fixedSize = *sum;
        }
        // Only fixed counts add to the minimum. A variable array may hold zero elements, so it
        // adds nothing.
        if (fixedCount) {
            const auto values = CheckedProduct(elementValues, count);
            const auto sum = values ? CheckedSum(minimumValues, *values) : std::nullopt;
            if (!sum)
                return fail("member '" + member.name + "' brings the data past " + limit + " values");
            minimumValues = *sum;
        }
        // Uniform means every member is a fixed run of a single primitive. A string, a variable
        // count or a mix of primitives clears it.
        if (!elementUniform || (uniform && *uniform != *elementUniform) || !fixedCount)
            isUniform = false;
        else
            uniform = elementUniform;
    }
    // The cast cannot drop bits, because CheckedSum keeps fixedSize at or below kMaxDescribed.
    record.fixedSize =
        isFixed ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(fixedSize)) : std::nullopt;
    record.minimumValues = minimumValues;
    record.nestingDepth = depth;
    // An empty template, such as one that only allows children, has fixedSize 0 and is given no
    // uniform primitive.
    record.uniformPrimitive = (isFixed && isUniform && fixedSize > 0) ? uniform : std::nullopt;
    auto standard = StandardTypeName(record.guid);
    // Standard GUIDs take their published constant name; other templates keep their declared name.
    record.typeName = standard ? std::string(*standard) : record.name;
    return record;
}

// Checks first, so a rejected template never touches the indexes. The error names the source but
// gives no place.
Status XTemplateRegistry::Add(XTemplate templateRecord, std::string_view sourceName) {
    auto checked = CheckTemplate(std::move(templateRecord));
    if (!checked)
        return MakeError(checked.Error().kind, sourceName, "", checked.Error().message);
    AddChecked(std::make_shared<const XTemplate>(std::move(*checked)));
    return {};
}

// A template with a name already present takes over that slot. Indices already handed out
// therefore stay valid, and the old record drops out of each index. Otherwise the record is
// appended.
void XTemplateRegistry::AddChecked(std::shared_ptr<const XTemplate> checked) {
    const bool standard = StandardTypeName(checked->guid).has_value();
    std::size_t index = templates_.size();
    if (const auto found = byName_.find(checked->name); found != byName_.end()) {
        // Replaced: the old record's entries go, the key moves to the new record's own name.
        index = found->second;
        const XTemplate& old = *templates_[index];
        if (auto guids = byGuid_.find(old.guid); guids != byGuid_.end()) {
            guids->second.erase(index);
            if (guids->second.empty())
                byGuid_.erase(guids);
        }
        // The old record only had a folded-name entry if its own GUID was standard, so only then
        // is one removed.
        if (StandardTypeName(old.guid)) {
            if (auto folded = standardByFoldedName_.find(FoldCase(old.name));
                folded != standardByFoldedName_.end()) {
                folded->second.erase(index);
                if (folded->second.empty())
                    standardByFoldedName_.erase(folded);
            }
        }
        byName_.erase(found);
        templates_[index] = std::move(checked);
    } else {
        templates_.push_back(std::move(checked));
    }
    // added may sit at a reused index, so it is read back through templates_ rather than through
    // the moved-from pointer.
    const XTemplate& added = *templates_[index];
    byName_.emplace(added.name, index);
    byGuid_[added.guid].insert(index);
    // Only standard templates can be found by case-insensitive name.
    if (standard)
        standardByFoldedName_[FoldCase(added.name)].insert(index);
}

// Shares the records that Defaults already built and does not parse again. Templates added earlier
// with the same names are replaced.
void XTemplateRegistry::RegisterDefaultTemplates() {
    for (const auto& record : Defaults().Templates())
        AddChecked(record);
}

// The whole file is read against this registry before anything is added. A file that fails to read
// changes nothing, and the templates it declares become registered only once it reads in full.
Status XTemplateRegistry::RegisterTemplates(std::span<const std::uint8_t> fileBytes,
                                            std::string_view sourceName) {
    auto file = ReadXFile(fileBytes, sourceName, *this);
    if (!file)
        return file.Error();
    for (const auto& record : file->DeclaredTemplates())
        AddChecked(record);
    return {};
}

// Text that already starts with "xof " is passed on as it is. Otherwise a 16-byte text header is
// put in front so that ReadXFile accepts it.
Status XTemplateRegistry::RegisterTemplates(std::string_view text, std::string_view sourceName) {
    if (text.size() >= 4 && text.substr(0, 4) == "xof ")
        return RegisterTemplates(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                 sourceName);
    // Bare declarations without a header are taken as text.
    std::string withHeader = "xof 0303txt 0032";
    withHeader += text;
    return RegisterTemplates(
        std::span(reinterpret_cast<const std::uint8_t*>(withHeader.data()), withHeader.size()), sourceName);
}

// An exact name match comes first. Otherwise the lookup falls back to standard templates compared
// case-insensitively, taking the first index their set yields.
std::shared_ptr<const XTemplate> XTemplateRegistry::Find(std::string_view name) const {
    if (const auto found = byName_.find(name); found != byName_.end())
        return templates_[found->second];
    if (const auto folded = standardByFoldedName_.find(FoldCase(name)); folded != standardByFoldedName_.end())
        return templates_[*folded->second.begin()];
    return nullptr;
}

// Several records may share a GUID; the first index the set yields is returned.
std::shared_ptr<const XTemplate> XTemplateRegistry::FindByGuid(const Guid& guid) const {
    if (const auto found = byGuid_.find(guid); found != byGuid_.end())
        return templates_[*found->second.begin()];
    return nullptr;
}

// Built once from kDefaultTemplates with a registry that starts empty. A failure aborts, because
// nothing can run without the defaults.
const XTemplateRegistry& XTemplateRegistry::Defaults() {
    static const XTemplateRegistry defaults = [] {
        XTemplateRegistry registry;
        auto status = registry.RegisterTemplates(kDefaultTemplates, "<default templates>");
        if (!status)
            std::abort(); // our own text; the tests read it
        return registry;
    }();
    return defaults;
}

} // namespace morvane::xfile
