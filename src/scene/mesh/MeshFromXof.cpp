/*
 * Turns one Mesh object of a parsed .x file into MeshData. MeshObjectReader::Read first checks the
 * template and reads the positions and polygon faces. It then records the first child of each
 * known template, plus every skin weights record, and reads normals, texture coordinates, colours,
 * duplication indices and the material list into the reader's fields. BuildVertices splits
 * positions that carry more than one normal, fan-triangulates the polygons in material order and
 * fills the streams. Read finishes with smooth normals when the file gives none, then builds the
 * attribute table and adjacency. An optional skin source receives each vertex's file position and
 * the skin weight records.
 */
#include "scene/mesh/MeshFromXof.h"

#include "device/D3DConstants.h"
#include "scene/mesh/MeshInternal.h"
#include "scene/mesh/XDataCursor.h"
#include "scene/mesh/XMeshObject.h"
#include "scene/xfile/XLargeBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

namespace morvane::mesh {

namespace internal {

// Names a mesh for error messages by its name (or as unnamed), followed by where it stands in the
// file.
std::string DescribeMeshObject(const xfile::XObject& meshObject) {
    std::string text = meshObject.Name().empty() ? std::string("unnamed mesh")
                                                 : "mesh '" + std::string(meshObject.Name()) + "'";
    return text + " (" + meshObject.place.Describe() + ")";
}

} // namespace internal

namespace {

using internal::XDataCursor;

// Marks a slot with no value yet: no normal, no split vertex. It is also the limit that corner and
// triangle counts must stay below.
constexpr std::uint32_t Unset = 0xFFFFFFFF;
constexpr std::string_view MeshTemplate = "TID_D3DRMMesh";

using internal::ButThereAre;
using internal::Count;

// Exporters on Windows write texture paths with backslashes, some doubled as if escaped
// ("textures\\skin.bmp"); here the separator is '/', and a run of backslashes is one separator.
std::string TexturePathForThisSystem(std::string_view written) {
    // Each backslash adds one '/' and the inner loop swallows the backslashes right after it, so
    // two backslashes in a row give a single slash.
    std::string path;
    path.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\\') {
            path += written[i];
            continue;
        }
        path += '/';
        while (i + 1 < written.size() && written[i + 1] == '\\')
            ++i;
    }
    return path;
}

// Polygons as the file gives them: corners of face f are corners[faceStart[f] .. faceStart[f + 1]).
struct Polygons {
    std::vector<std::uint32_t> faceStart;
    std::vector<std::uint32_t> corners;
};

struct MaterialList {
    std::vector<MeshMaterial> materials;
    std::vector<std::uint32_t> faceMaterials; // one per file face
};

// Reads one Mesh object in stages that share the fields below. Read is the only public entry point
// and runs the stages in the order their data depends on.
class MeshObjectReader {
public:
    explicit MeshObjectReader(const xfile::XObject& meshObject) : object_(meshObject) {}

    MeshResult<MeshData> Read(internal::XMeshSkinSource* skinSource);

private:
    MeshError Fail(const std::string& what) const {
        return {MeshErrorKind::InvalidData, internal::DescribeMeshObject(object_) + ": " + what};
    }
    MeshError WrongTemplate(const std::string& what) const {
        return {MeshErrorKind::WrongTemplate, internal::DescribeMeshObject(object_) + ": " + what};
    }

    // Reads "DWORD n; MeshFace faces[n]" checking every index against indexLimit.
    std::optional<MeshError> ReadPolygons(XDataCursor& cursor, std::string_view what,
                                          std::string_view whatPlural, std::uint32_t indexLimit,
                                          std::string_view indexed, std::string_view indexedPlural,
                                          Polygons& polygons) const;
    std::optional<MeshError> CollectChildren();
    std::optional<MeshError> ReadNormals(const xfile::XObject& normals);
    std::optional<MeshError> ReadTexCoords(const xfile::XObject& texCoords);
    std::optional<MeshError> ReadColors(const xfile::XObject& colors);
    std::optional<MeshError> ReadDuplicationIndices(const xfile::XObject& duplicates);
    std::optional<MeshError> ReadMaterialList(const xfile::XObject& list);
    MeshResult<MeshMaterial> ReadMaterial(const xfile::XObject& material, std::size_t number) const;
    MeshResult<const xfile::XObject*> ResolveChild(const xfile::XChild& child) const;
    void BuildVertices(MeshData& mesh, internal::XMeshSkinSource* skinSource) const;

    const xfile::XObject& object_;
    // Points into the object's data; positions are only copied out in BuildVertices.
    internal::XDataArray<Vector3> filePositions_;
    Polygons faces_;

    // The first child found of each template, set by CollectChildren and read afterwards; null
    // when the mesh has none.
    const xfile::XObject* normalsObject_ = nullptr;
    const xfile::XObject* texCoordsObject_ = nullptr;
    const xfile::XObject* colorsObject_ = nullptr;
    const xfile::XObject* materialListObject_ = nullptr;
    const xfile::XObject* duplicatesObject_ = nullptr;
    std::vector<const xfile::XObject*> skinWeights_;

    // The normal values, and in normalCorners_ the normal index of each face corner; both are
    // filled only when the mesh has a normals child.
    internal::XDataArray<Vector3> fileNormals_;
    std::vector<std::uint32_t> normalCorners_; // parallel to faces_.corners
    internal::XDataArray<TexCoord> fileTexCoords_;
    // Colours per file position, white where the colour list gives none.
    std::vector<std::uint32_t> fileColors_;
    std::vector<std::uint32_t> duplicationIndices_;
    MaterialList materialList_;
};

// Works in three passes: counts are checked and summed on a copy of the cursor, then the corners
// are copied without their counts, then every corner is checked against indexLimit.
std::optional<MeshError> MeshObjectReader::ReadPolygons(XDataCursor& cursor, std::string_view what,
                                                        std::string_view whatPlural, std::uint32_t indexLimit,
                                                        std::string_view indexed,
                                                        std::string_view indexedPlural,
                                                        Polygons& polygons) const {
    std::uint32_t faceCount = 0;
    if (!cursor.ReadU32(faceCount))
        return Fail("data ends before the " + std::string(what) + " count");
    // Each face takes at least its corner count: a count beyond that is refused before reserving.
    if (faceCount > cursor.ElementsLeft(4))
        return Fail("declares " + Count(faceCount, what, whatPlural) + " but its data holds at most " +
                    std::to_string(cursor.ElementsLeft(4)));
    // faceStart has one entry more than there are faces, so face f's corner count is always
    // faceStart[f + 1] - faceStart[f].
    xfile::ResizeLarge(polygons.faceStart, std::size_t{faceCount} + 1);
    polygons.faceStart[0] = 0;
    // First the corner counts alone, so that the corners are allocated once at their exact size.
    XDataCursor counting = cursor;
    std::size_t cornerTotal = 0;
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        std::uint32_t cornerCount = 0;
        if (!counting.ReadU32(cornerCount))
            return Fail("data ends inside " + std::string(what) + " " + std::to_string(face));
        // Fewer than 3 corners cannot make a triangle. Triangulation relies on this, so that every
        // face yields its corner count minus 2 triangles.
        if (cornerCount < 3)
            return Fail(std::string(what) + " " + std::to_string(face) + " has " +
                        Count(cornerCount, "index", "indices") + "; a face needs at least 3");
        if (!counting.Skip(cornerCount, 4))
            return Fail(std::string(what) + " " + std::to_string(face) + " declares " +
                        Count(cornerCount, "index", "indices") + " but the data holds only " +
                        std::to_string(counting.ElementsLeft(4)));
        cornerTotal += cornerCount;
        // Kept below Unset so the running totals fit in faceStart's 32-bit entries.
        if (cornerTotal >= Unset)
            return Fail("has more corners than 32-bit indices reach");
        polygons.faceStart[face + 1] = static_cast<std::uint32_t>(cornerTotal);
    }
    xfile::ResizeLarge(polygons.corners, cornerTotal);
    // The counting pass proved that the counts and corners lie within the data: copy the corners
    // without the counts in one sweep.
    const std::uint8_t* source = cursor.Current();
    std::uint32_t* corner = polygons.corners.data();
    for (std::uint32_t face = 0; face < faceCount; ++face) {
        const std::uint32_t cornerCount = polygons.faceStart[face + 1] - polygons.faceStart[face];
        // Steps over the face's own corner count before copying its corners.
        source += 4;
        for (std::uint32_t c = 0; c < cornerCount; ++c, source += 4)
            std::memcpy(corner++, source, 4);
    }
    (void)cursor.Skip(std::size_t{faceCount} + cornerTotal, 4);
    // One sweep over all corners; the face of a bad one is only looked up when there is one.
    for (std::size_t c = 0; c < cornerTotal; ++c) {
        if (polygons.corners[c] < indexLimit)
            continue;
        // Finds the face that holds corner c. With faceStart {0, 3, 7} and c = 5, upper_bound
        // lands on 7, so the face is 1 and the corner within it is 5 - 3 = 2.
        const auto after = std::upper_bound(polygons.faceStart.begin(), polygons.faceStart.end(), c);
        const std::size_t face = static_cast<std::size_t>(after - polygons.faceStart.begin()) - 1;
        return Fail(std::string(what) + " " + std::to_string(face) + " index " +
                    std::to_string(c - polygons.faceStart[face]) + " is " +
                    std::to_string(polygons.corners[c]) + ButThereAre(indexLimit, indexed, indexedPlural));
    }
    return std::nullopt;
}

MeshResult<const xfile::XObject*> MeshObjectReader::ResolveChild(const xfile::XChild& child) const {
    auto resolved = child.Resolve();
    if (!resolved)
        return Fail(resolved.Error().message);
    return *resolved;
}

// Every child must resolve, even one of a template the reader ignores. A repeat of a known
// template after the first is skipped, while every skin weights record is kept in order.
std::optional<MeshError> MeshObjectReader::CollectChildren() {
    for (const xfile::XChild& child : object_.Children()) {
        auto resolved = ResolveChild(child);
        if (!resolved)
            return resolved.Error();
        const xfile::XObject* found = *resolved;
        const std::string_view type = found->TemplateName();
        auto keepFirst = [found](const xfile::XObject*& slot) {
            if (!slot)
                slot = found;
        };
        if (type == "TID_D3DRMMeshNormals")
            keepFirst(normalsObject_);
        else if (type == "TID_D3DRMMeshTextureCoords")
            keepFirst(texCoordsObject_);
        else if (type == "TID_D3DRMMeshVertexColors")
            keepFirst(colorsObject_);
        else if (type == "TID_D3DRMMeshMaterialList")
            keepFirst(materialListObject_);
        else if (type == "DXFILEOBJ_VertexDuplicationIndices")
            keepFirst(duplicatesObject_);
        else if (type == "DXFILEOBJ_SkinWeights")
            skinWeights_.push_back(found);
    }
    return std::nullopt;
}

// Needs faces_ already read, because the normal faces must match the mesh faces one for one and
// corner for corner. normalCorners_ then lines up with faces_.corners by position.
std::optional<MeshError> MeshObjectReader::ReadNormals(const xfile::XObject& normals) {
    XDataCursor cursor(normals.Data());
    std::uint32_t normalCount = 0;
    if (!cursor.ReadU32(normalCount))
        return Fail("normals end before their count");
    // Checked against the bytes left before they are viewed, so a false count fails with the real
    // amount in the message.
    if (normalCount > cursor.ElementsLeft(sizeof(Vector3)))
        return Fail("declares " + Count(normalCount, "normal", "normals") + " but the data holds only " +
                    std::to_string(cursor.ElementsLeft(sizeof(Vector3))));
    const std::uint8_t* normalBytes = nullptr;
    if (!cursor.View(normalCount, sizeof(Vector3), normalBytes))
        return Fail("normals end early");
    fileNormals_ = {normalBytes, normalCount};
    Polygons normalFaces;
    // Normal face indices are checked against the normal count, not the vertex count.
    if (auto error = ReadPolygons(cursor, "normal face", "normal faces", normalCount, "normal", "normals",
                                  normalFaces))
        return error;
    const std::size_t faceCount = faces_.faceStart.size() - 1;
    if (normalFaces.faceStart.size() - 1 != faceCount)
        return Fail("has " + Count(normalFaces.faceStart.size() - 1, "normal face", "normal faces") +
                    " for " + Count(faceCount, "face", "faces"));
    for (std::size_t face = 0; face < faceCount; ++face) {
        const std::uint32_t expected = faces_.faceStart[face + 1] - faces_.faceStart[face];
        const std::uint32_t given = normalFaces.faceStart[face + 1] - normalFaces.faceStart[face];
        if (expected != given)
            return Fail("normal face " + std::to_string(face) + " has " + Count(given, "index", "indices") +
                        " but face " + std::to_string(face) + " has " + std::to_string(expected));
    }
    normalCorners_ = std::move(normalFaces.corners);
    return std::nullopt;
}

std::optional<MeshError> MeshObjectReader::ReadTexCoords(const xfile::XObject& texCoords) {
    XDataCursor cursor(texCoords.Data());
    std::uint32_t count = 0;
    if (!cursor.ReadU32(count))
        return Fail("texture coordinates end before their count");
    if (count > cursor.ElementsLeft(sizeof(TexCoord)))
        return Fail("declares " + Count(count, "texture coordinate", "texture coordinates") +
                    " but the data holds only " + std::to_string(cursor.ElementsLeft(sizeof(TexCoord))));
    // Fewer coordinates than positions are refused. Extra ones are ignored, since only the first
    // position-count entries are viewed.
    if (count < filePositions_.size())
        return Fail("has " + Count(count, "texture coordinate", "texture coordinates") + " for " +
                    Count(filePositions_.size(), "vertex", "vertices"));
    const std::uint8_t* texCoordBytes = nullptr;
    if (!cursor.View(filePositions_.size(), sizeof(TexCoord), texCoordBytes))
        return Fail("texture coordinates end early");
    fileTexCoords_ = {texCoordBytes, filePositions_.size()};
    return std::nullopt;
}

// Clamps each channel to 0..255 and rounds it: 0.5 gives lround(127.5) = 128, and a negative or
// NaN channel gives 0. Alpha goes in the top byte.
std::uint32_t ToArgb(float r, float g, float b, float a) {
    auto channel = [](float value) {
        if (!(value > 0))
            return 0u; // also NaN
        if (value >= 1)
            return 255u;
        return static_cast<std::uint32_t>(std::lround(value * 255.0f));
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::optional<MeshError> MeshObjectReader::ReadColors(const xfile::XObject& colors) {
    XDataCursor cursor(colors.Data());
    std::uint32_t count = 0;
    if (!cursor.ReadU32(count))
        return Fail("vertex colours end before their count");
    // Each entry is a 4-byte vertex index followed by four floats, 20 bytes in all.
    constexpr std::size_t EntrySize = 4 + 4 * sizeof(float);
    if (count > cursor.ElementsLeft(EntrySize))
        return Fail("declares " + Count(count, "vertex colour", "vertex colours") +
                    " but the data holds only " + std::to_string(cursor.ElementsLeft(EntrySize)));
    // White for positions the list leaves out: a device that modulates by vertex colour then shows
    // their material unchanged.
    xfile::AssignLarge(fileColors_, filePositions_.size(), 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        float rgba[4];
        if (!cursor.ReadU32(index) || !cursor.ReadArray(rgba, 4, sizeof(float)))
            return Fail("vertex colours end early");
        if (index >= filePositions_.size())
            return Fail("vertex colour " + std::to_string(i) + " is for vertex " + std::to_string(index) +
                        ButThereAre(filePositions_.size(), "vertex", "vertices"));
        // Colours are sparse and keyed by vertex index, so a later entry for the same vertex
        // replaces an earlier one.
        fileColors_[index] = ToArgb(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    return std::nullopt;
}

std::optional<MeshError> MeshObjectReader::ReadDuplicationIndices(const xfile::XObject& duplicates) {
    XDataCursor cursor(duplicates.Data());
    std::uint32_t count = 0, originalCount = 0;
    if (!cursor.ReadU32(count) || !cursor.ReadU32(originalCount))
        return Fail("duplication indices end before their counts");
    if (count > cursor.ElementsLeft(4))
        return Fail("declares " + Count(count, "duplication index", "duplication indices") +
                    " but the data holds only " + std::to_string(cursor.ElementsLeft(4)));
    // The list must give one entry per file position, and each entry must itself be a position
    // index, so it can serve as a point representative.
    if (count != filePositions_.size())
        return Fail("has " + Count(count, "duplication index", "duplication indices") + " for " +
                    Count(filePositions_.size(), "vertex", "vertices"));
    xfile::ResizeLarge(duplicationIndices_, count);
    if (!cursor.ReadArray(duplicationIndices_.data(), count, 4))
        return Fail("duplication indices end early");
    for (std::uint32_t i = 0; i < count; ++i)
        if (duplicationIndices_[i] >= count)
            return Fail("duplication index " + std::to_string(i) + " is " +
                        std::to_string(duplicationIndices_[i]) + ButThereAre(count, "vertex", "vertices"));
    return std::nullopt;
}

MeshResult<MeshMaterial> MeshObjectReader::ReadMaterial(const xfile::XObject& material,
                                                        std::size_t number) const {
    // Names the material by its place in the list and, when it has one, by its name, for every
    // message below.
    const std::string which =
        "material " + std::to_string(number) +
        (material.Name().empty() ? std::string() : " '" + std::string(material.Name()) + "'");
    if (material.TemplateName() != "TID_D3DRMMaterial")
        return WrongTemplate(which + " is a " + std::string(material.Template().name) + ", not a Material");
    XDataCursor cursor(material.Data());
    // faceColor (RGBA), power, specularColor (RGB), emissiveColor (RGB).
    float values[11];
    // Eleven floats (44 bytes) are the least a material holds; any further data is not read.
    if (!cursor.ReadArray(values, 11, sizeof(float)))
        return Fail(which + " holds " + std::to_string(material.Data().size()) +
                    " bytes; a material needs 44");
    MeshMaterial result;
    result.material.Diffuse = {values[0], values[1], values[2], values[3]};
    result.material.Power = values[4];
    // The file's RGB colours carry no alpha; opaque is what they mean.
    result.material.Specular = {values[5], values[6], values[7], 1};
    result.material.Emissive = {values[8], values[9], values[10], 1};
    // Only the first TextureFilename child is used, but every child up to it must still resolve.
    for (const xfile::XChild& child : material.Children()) {
        auto resolved = ResolveChild(child);
        if (!resolved)
            return resolved.Error();
        if ((*resolved)->TemplateName() != "TID_D3DRMTextureFilename")
            continue;
        auto name = (*resolved)->StringAt(0);
        if (!name)
            return Fail(which + ": " + name.Error().message);
        result.textureFilename = TexturePathForThisSystem(*name);
        break;
    }
    return result;
}

std::optional<MeshError> MeshObjectReader::ReadMaterialList(const xfile::XObject& list) {
    XDataCursor cursor(list.Data());
    std::uint32_t materialCount = 0, indexCount = 0;
    if (!cursor.ReadU32(materialCount) || !cursor.ReadU32(indexCount))
        return Fail("material list ends before its counts");
    if (indexCount > cursor.ElementsLeft(4))
        return Fail("material list declares " + Count(indexCount, "face index", "face indices") +
                    " but the data holds only " + std::to_string(cursor.ElementsLeft(4)));
    const std::size_t faceCount = faces_.faceStart.size() - 1;
    // A list may give fewer face indices than there are faces, or more. Only the first min(count,
    // faces) indices are read and checked.
    const std::size_t used = std::min<std::size_t>(indexCount, faceCount);
    xfile::AssignLarge(materialList_.faceMaterials, faceCount, 0u);
    if (!cursor.ReadArray(materialList_.faceMaterials.data(), used, 4))
        return Fail("material list ends early");
    for (std::size_t face = 0; face < used; ++face)
        if (materialList_.faceMaterials[face] >= materialCount)
            return Fail("face " + std::to_string(face) + " has material " +
                        std::to_string(materialList_.faceMaterials[face]) +
                        ButThereAre(materialCount, "material", "materials"));
    // Faces the list leaves out repeat the last listed material: one index for four faces gives
    // all four faces that material.
    if (used > 0)
        std::fill(materialList_.faceMaterials.begin() + used, materialList_.faceMaterials.end(),
                  materialList_.faceMaterials[used - 1]);

    materialList_.materials.reserve(materialCount);
    // Materials are read from the children in order up to the declared count. Further children are
    // ignored, and too few are refused below.
    for (const xfile::XChild& child : list.Children()) {
        if (materialList_.materials.size() == materialCount)
            break;
        auto resolved = ResolveChild(child);
        if (!resolved)
            return resolved.Error();
        auto material = ReadMaterial(**resolved, materialList_.materials.size());
        if (!material)
            return material.Error();
        materialList_.materials.push_back(std::move(*material));
    }
    if (materialList_.materials.size() < materialCount)
        return Fail("material list declares " + Count(materialCount, "material", "materials") +
                    " but holds " + std::to_string(materialList_.materials.size()));
    return std::nullopt;
}

// Vertices are the file positions in order, followed by extra copies of positions used with more
// than one normal. Colours, texture coordinates and point representatives follow each vertex's
// file position.
void MeshObjectReader::BuildVertices(MeshData& mesh, internal::XMeshSkinSource* skinSource) const {
    const std::uint32_t positionCount = static_cast<std::uint32_t>(filePositions_.size());
    const std::vector<std::uint32_t>& corners = faces_.corners;
    std::vector<std::uint32_t> splitCornerVertex;
    std::vector<std::uint32_t> vertexPosition;
    xfile::ResizeLarge(vertexPosition, positionCount);
    std::iota(vertexPosition.begin(), vertexPosition.end(), 0u);
    std::vector<std::uint32_t> vertexNormal;

    if (!normalCorners_.empty()) {
        xfile::ResizeLarge(splitCornerVertex, corners.size());
        // Vertex p is position p with the first normal seen there; each further normal of p appends a
        // vertex, chained from p so the search stays within that position's few vertices.
        xfile::AssignLarge(vertexNormal, positionCount, Unset);
        std::vector<std::uint32_t> nextSplit;
        xfile::AssignLarge(nextSplit, positionCount, Unset);
        // Example: three corners at position 5 with normals 2, 7 and 2. The first sets vertex 5 to
        // normal 2. The second differs and finds no split, so a new vertex with normal 7 is
        // appended after all positions and chained from 5. The third matches vertex 5 and stops.
        for (std::size_t c = 0; c < corners.size(); ++c) {
            const std::uint32_t normal = normalCorners_[c];
            std::uint32_t vertex = corners[c];
            while (true) {
                if (vertexNormal[vertex] == Unset)
                    vertexNormal[vertex] = normal;
                if (vertexNormal[vertex] == normal)
                    break;
                if (nextSplit[vertex] == Unset) {
                    const std::uint32_t added = static_cast<std::uint32_t>(vertexNormal.size());
                    vertexNormal.push_back(normal);
                    nextSplit.push_back(Unset);
                    vertexPosition.push_back(corners[c]);
                    nextSplit[vertex] = added;
                    vertex = added;
                    break;
                }
                vertex = nextSplit[vertex];
            }
            splitCornerVertex[c] = vertex;
        }
    }
    // Without normals nothing is split: every corner's vertex is its position.
    const std::vector<std::uint32_t>& cornerVertex = normalCorners_.empty() ? corners : splitCornerVertex;

    const std::size_t vertexCount = vertexPosition.size();
    // The normal is always in the format: it comes from the file when given, and otherwise Read
    // builds smooth normals.
    VertexFormat format = d3d::D3DFVF_XYZ | d3d::D3DFVF_NORMAL;
    if (!fileColors_.empty())
        format |= d3d::D3DFVF_DIFFUSE;
    if (!fileTexCoords_.empty())
        format |= d3d::D3DFVF_TEX1;
    mesh.vertexFormat = format;
    xfile::ResizeLarge(mesh.positions, vertexCount);
    xfile::ResizeLarge(mesh.normals, vertexCount);
    // The first positionCount vertices are the positions in file order; split ones follow.
    if (positionCount > 0)
        std::memcpy(mesh.positions.data(), filePositions_.Bytes(),
                    std::size_t{positionCount} * sizeof(Vector3));
    for (std::size_t v = positionCount; v < vertexCount; ++v)
        mesh.positions[v] = filePositions_[vertexPosition[v]];
    // A position that no corner uses has no normal and gets a zero vector. Without file normals,
    // this stream is left for Read to fill.
    if (!vertexNormal.empty())
        for (std::size_t v = 0; v < vertexCount; ++v)
            mesh.normals[v] = vertexNormal[v] == Unset ? Vector3{} : fileNormals_[vertexNormal[v]];
    if (!fileColors_.empty()) {
        xfile::ResizeLarge(mesh.colors, vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v)
            mesh.colors[v] = fileColors_[vertexPosition[v]];
    }
    if (!fileTexCoords_.empty()) {
        xfile::ResizeLarge(mesh.texCoords, vertexCount);
        if (positionCount > 0)
            std::memcpy(mesh.texCoords.data(), fileTexCoords_.Bytes(),
                        std::size_t{positionCount} * sizeof(TexCoord));
        for (std::size_t v = positionCount; v < vertexCount; ++v)
            mesh.texCoords[v] = fileTexCoords_[vertexPosition[v]];
    }
    xfile::ReserveLarge(mesh.pointReps, vertexPosition.size());
    mesh.pointReps.assign(vertexPosition.begin(), vertexPosition.end());
    // Point representatives start as each vertex's file position, which already joins the split
    // copies. Duplication indices then map each position, so positions the file marks as
    // duplicates share one id.
    if (!duplicationIndices_.empty())
        for (std::uint32_t& rep : mesh.pointReps)
            rep = duplicationIndices_[rep];

    const std::size_t faceCount = faces_.faceStart.size() - 1;
    // Fan triangulation gives corners minus 2 triangles per face, so the total is all corners
    // minus twice the faces: a triangle and a quad give 7 - 4 = 3.
    const std::size_t triangleCount = corners.size() - 2 * faceCount;
    xfile::ResizeLarge(mesh.indices, triangleCount * 3);
    xfile::ResizeLarge(mesh.attributes, triangleCount);
    // Faces are taken in material order (stable), so the triangles come out sorted by attribute
    // without a second pass to reorder them.
    const std::vector<std::uint32_t>& faceMaterials = materialList_.faceMaterials;
    std::vector<std::uint32_t> faceOrder;
    // An order is built only when the face materials are out of order. An already sorted list, or
    // no list at all, keeps the file's face order.
    if (!faceMaterials.empty() && !std::is_sorted(faceMaterials.begin(), faceMaterials.end()))
        faceOrder = internal::AttributeOrder(faceMaterials);
    std::size_t triangle = 0;
    for (std::size_t position = 0; position < faceCount; ++position) {
        const std::size_t face = faceOrder.empty() ? position : faceOrder[position];
        const std::uint32_t first = faces_.faceStart[face];
        const std::uint32_t end = faces_.faceStart[face + 1];
        const std::uint32_t material = faceMaterials.empty() ? 0 : faceMaterials[face];
        // Each polygon becomes a fan from its first corner: corners a, b, c, d make (a, b, c) and
        // (a, c, d), keeping the file's winding.
        for (std::uint32_t c = first + 1; c + 1 < end; ++c, ++triangle) {
            mesh.indices[triangle * 3 + 0] = cornerVertex[first];
            mesh.indices[triangle * 3 + 1] = cornerVertex[c];
            mesh.indices[triangle * 3 + 2] = cornerVertex[c + 1];
            mesh.attributes[triangle] = material;
        }
    }
    // The skin source receives each vertex's file position and the position count, for data given
    // per file position.
    if (skinSource) {
        skinSource->filePositions = std::move(vertexPosition);
        skinSource->filePositionCount = positionCount;
    }
}

// The stages run in the order their data depends on. The first error from any stage is returned,
// and no mesh is built.
MeshResult<MeshData> MeshObjectReader::Read(internal::XMeshSkinSource* skinSource) {
    if (object_.TemplateName() != MeshTemplate)
        return MeshError{MeshErrorKind::WrongTemplate,
                         (object_.Name().empty() ? std::string("unnamed object")
                                                 : "object '" + std::string(object_.Name()) + "'") +
                             " (" + object_.place.Describe() + ") is a " + object_.Template().name +
                             ", not a Mesh"};
    XDataCursor cursor(object_.Data());
    std::uint32_t positionCount = 0;
    if (!cursor.ReadU32(positionCount))
        return Fail("data ends before the vertex count");
    if (positionCount > cursor.ElementsLeft(sizeof(Vector3)))
        return Fail("declares " + Count(positionCount, "vertex", "vertices") + " but its data holds only " +
                    std::to_string(cursor.ElementsLeft(sizeof(Vector3))));
    const std::uint8_t* positionBytes = nullptr;
    if (!cursor.View(positionCount, sizeof(Vector3), positionBytes))
        return Fail("data ends inside the vertices");
    filePositions_ = {positionBytes, positionCount};
    if (auto error = ReadPolygons(cursor, "face", "faces", positionCount, "vertex", "vertices", faces_))
        return *std::move(error);
    const std::size_t faceCount = faces_.faceStart.size() - 1;
    // The triangle count times 3 must stay below Unset, so every index and triangle number fits in
    // 32 bits.
    if (faces_.corners.size() - 2 * faceCount >= Unset / 3)
        return Fail("has more triangles than 32-bit indices reach");

    if (auto error = CollectChildren())
        return *std::move(error);
    // Normals and the material list need faces_; texture coordinates, colours and duplication
    // indices need filePositions_; all of them need CollectChildren to have run first.
    if (normalsObject_)
        if (auto error = ReadNormals(*normalsObject_))
            return *std::move(error);
    if (texCoordsObject_)
        if (auto error = ReadTexCoords(*texCoordsObject_))
            return *std::move(error);
    if (colorsObject_)
        if (auto error = ReadColors(*colorsObject_))
            return *std::move(error);
    if (duplicatesObject_)
        if (auto error = ReadDuplicationIndices(*duplicatesObject_))
            return *std::move(error);
    if (materialListObject_)
        if (auto error = ReadMaterialList(*materialListObject_))
            return *std::move(error);

    MeshData mesh;
    BuildVertices(mesh, skinSource);
    // Smooth normals are built only when the file gives none; file normals are kept as given.
    if (normalCorners_.empty())
        internal::BuildSmoothNormals(mesh);
    // BuildVertices gave the triangles in attribute order already: only the table is left to build.
    mesh.attributeTable = internal::BuildAttributeTable(mesh);
    mesh.adjacency = internal::BuildAdjacency(mesh);
    // No material list gives no materials: such a mesh has no subset to draw.
    mesh.materials = std::move(materialList_.materials);
    // Skin weight records are handed over only when a source is given; LoadMeshFromXof passes
    // none.
    if (skinSource)
        skinSource->skinWeights = std::move(skinWeights_);
    return mesh;
}

} // namespace

namespace internal {

// A fresh reader is made for each call, since the reader keeps per-object state in its fields.
MeshResult<MeshData> ReadMeshObject(const xfile::XObject& meshObject, XMeshSkinSource* skinSource) {
    return MeshObjectReader(meshObject).Read(skinSource);
}

} // namespace internal

// Reads one Mesh object on its own, without frame placement or skin data.
MeshResult<MeshData> LoadMeshFromXof(const xfile::XObject& meshObject) {
    return internal::ReadMeshObject(meshObject, nullptr);
}

} // namespace morvane::mesh
