/*
 * Loads every mesh of a parsed .x file and merges them into one MeshData. FileMeshCollector walks
 * the top-level objects and frames recursively, reads each mesh with LoadMeshFromXof and records
 * it with the world matrix of its enclosing frames. The first failure stops the walk and is
 * returned with the file name in front. Merge then moves each part into world space, widens it to
 * the union of all vertex formats and appends its streams, indices, point representatives,
 * attributes, adjacency and materials with shifted bases. The path and byte overloads only parse
 * the file first and report a parse failure as FileNotRead.
 */
#include "scene/mesh/MeshFromXFile.h"

#include "scene/mesh/MeshFromXof.h"
#include "scene/mesh/MeshInternal.h"

#include <cstring>
#include <string>

namespace morvane::mesh {

namespace {

// A mesh as read from the file, together with the matrix that places it; Merge applies the matrix
// later.
struct PlacedMesh {
    MeshData mesh;
    Matrix4 world;
};

class FileMeshCollector {
public:
    explicit FileMeshCollector(const xfile::XFile& file) : file_(file) {}

    std::optional<MeshError> CollectTopLevel() {
        for (const auto& object : file_.Objects()) {
            if (object->TemplateName() == "TID_D3DRMMesh") {
                if (auto error = AddMesh(*object, MatrixIdentity()))
                    return error;
            } else if (object->TemplateName() == "TID_D3DRMFrame") {
                if (auto error = CollectFrame(*object, MatrixIdentity()))
                    return error;
            }
        }
        return std::nullopt;
    }

    std::vector<PlacedMesh>& Meshes() { return meshes_; }

private:
    // Puts the file name in front of the message, so errors from nested meshes say which file they
    // came from.
    MeshError Fail(MeshError error) const {
        error.message = std::string(file_.FileName()) + ": " + error.message;
        return error;
    }

    std::optional<MeshError> AddMesh(const xfile::XObject& object, const Matrix4& world) {
        auto mesh = LoadMeshFromXof(object);
        if (!mesh)
            return Fail(mesh.Error());
        meshes_.push_back({std::move(*mesh), world});
        return std::nullopt;
    }

    std::optional<MeshError> CollectFrame(const xfile::XObject& frame, const Matrix4& parentWorld) {
        // The frame's matrix applies to all its children, wherever among them it stands.
        Matrix4 local = MatrixIdentity();
        for (const xfile::XChild& child : frame.Children()) {
            const xfile::XObject* object = child.Object();
            // Only a matrix object of at least 64 bytes (sixteen floats) counts. The first such
            // child is taken and later ones are ignored.
            if (object && object->TemplateName() == "TID_D3DRMFrameTransformMatrix" &&
                object->Data().size() >= 64) {
                std::memcpy(local.m.data(), object->Data().data(), 64);
                break;
            }
        }
        // The frame's own matrix is combined with the parent's world matrix, so matrices
        // accumulate through any depth of nesting. A top-level frame starts from identity.
        const Matrix4 world = MatrixMultiply(local, parentWorld);
        for (const xfile::XChild& child : frame.Children()) {
            if (const xfile::XObject* object = child.Object()) {
                if (object->TemplateName() == "TID_D3DRMMesh") {
                    if (auto error = AddMesh(*object, world))
                        return error;
                } else if (object->TemplateName() == "TID_D3DRMFrame") {
                    if (auto error = CollectFrame(*object, world))
                        return error;
                }
                continue;
            }
            // A referenced mesh is an instance placed by this frame; referenced frames are not followed,
            // which also keeps a reference cycle from looping.
            auto resolved = child.Resolve();
            // A reference that cannot be resolved fails the whole load as InvalidData.
            if (!resolved)
                return Fail({MeshErrorKind::InvalidData, resolved.Error().message});
            if ((*resolved)->TemplateName() == "TID_D3DRMMesh")
                if (auto error = AddMesh(**resolved, world))
                    return error;
        }
        return std::nullopt;
    }

    const xfile::XFile& file_;
    std::vector<PlacedMesh> meshes_;
};

bool IsIdentity(const Matrix4& matrix) {
    return matrix == MatrixIdentity();
}

void Place(MeshData& mesh, const Matrix4& world) {
    // An identity placement leaves positions and normals untouched and skips the matrix inverse
    // for unframed meshes.
    if (IsIdentity(world))
        return;
    for (Vector3& position : mesh.positions)
        position = Vec3TransformCoord(position, world);
    // Normals take the inverse transpose so they stay perpendicular under non-uniform scale. A
    // matrix with no inverse falls back to its own transpose.
    const Matrix4 normalMatrix = MatrixTranspose(MatrixInverse(world).value_or(world));
    for (Vector3& normal : mesh.normals)
        normal = Vec3Normalize(Vec3TransformNormal(normal, normalMatrix));
}

MeshData Merge(std::vector<PlacedMesh>& placed) {
    // A single part is returned as it is after placement, keeping its format, streams and
    // attribute table unchanged.
    if (placed.size() == 1) {
        Place(placed.front().mesh, placed.front().world);
        return std::move(placed.front().mesh);
    }
    MeshData merged;
    // The format starts empty and takes the union of every part's bits, so a stream that any part
    // has appears in the merged mesh.
    merged.vertexFormat = 0;
    std::size_t vertexCount = 0, faceCount = 0, materialCount = 0;
    for (const PlacedMesh& part : placed) {
        merged.vertexFormat |= part.mesh.vertexFormat;
        vertexCount += part.mesh.positions.size();
        faceCount += part.mesh.FaceCount();
        materialCount += part.mesh.materials.size();
    }
    merged.positions.reserve(vertexCount);
    merged.pointReps.reserve(vertexCount);
    merged.indices.reserve(faceCount * 3);
    merged.attributes.reserve(faceCount);
    merged.adjacency.reserve(faceCount * 3);
    merged.materials.reserve(materialCount);

    for (PlacedMesh& part : placed) {
        MeshData& mesh = part.mesh;
        Place(mesh, part.world);
        // The bases are read before this part is appended, so its index 0 becomes the number of
        // vertices, faces or materials gathered so far. After a first part of 8 vertices, the
        // second part's index 2 becomes 10.
        const std::uint32_t vertexBase = merged.VertexCount();
        const std::uint32_t faceBase = merged.FaceCount();
        const std::uint32_t materialBase = static_cast<std::uint32_t>(merged.materials.size());
        // Widening the part to the merged format fills the streams it lacks with defaults, so
        // every stream keeps one entry per merged vertex.
        mesh.vertexFormat = merged.vertexFormat;
        ResizeStreamsToFormat(mesh);
        merged.positions.insert(merged.positions.end(), mesh.positions.begin(), mesh.positions.end());
        merged.normals.insert(merged.normals.end(), mesh.normals.begin(), mesh.normals.end());
        merged.colors.insert(merged.colors.end(), mesh.colors.begin(), mesh.colors.end());
        merged.texCoords.insert(merged.texCoords.end(), mesh.texCoords.begin(), mesh.texCoords.end());
        for (std::uint32_t v = 0; v < mesh.VertexCount(); ++v)
            merged.pointReps.push_back(vertexBase + internal::PointRep(mesh, v));
        for (const std::uint32_t index : mesh.indices)
            merged.indices.push_back(vertexBase + index);
        // A mesh without materials has nothing to draw; its faces go past every material, where no
        // subset is drawn, instead of taking the next mesh's first material.
        for (const std::uint32_t attribute : mesh.attributes)
            merged.attributes.push_back(mesh.materials.empty() ? static_cast<std::uint32_t>(materialCount)
                                                               : materialBase + attribute);
        for (const std::uint32_t neighbour : mesh.adjacency)
            merged.adjacency.push_back(neighbour == NoNeighbour ? NoNeighbour : faceBase + neighbour);
        for (MeshMaterial& material : mesh.materials)
            merged.materials.push_back(std::move(material));
        mesh = MeshData{}; // frees each part once it is copied
    }
    // A part without materials puts its faces on the highest id even when they sit in the middle
    // of the list. The merged faces are therefore sorted by attribute once, here.
    internal::SortByAttribute(merged);
    return merged;
}

} // namespace

MeshResult<MeshData> LoadMeshFromXFile(const xfile::XFile& file) {
    FileMeshCollector collector(file);
    if (auto error = collector.CollectTopLevel())
        return *std::move(error);
    if (collector.Meshes().empty())
        return MeshError{MeshErrorKind::FileNotRead,
                         std::string(file.FileName()) + ": the file holds no mesh"};
    std::size_t vertexCount = 0, faceCount = 0;
    for (const PlacedMesh& part : collector.Meshes()) {
        vertexCount += part.mesh.positions.size();
        faceCount += part.mesh.FaceCount();
    }
    // Totals are checked before any copying, against the same limits that ValidateMesh sets, so
    // the 32-bit bases in Merge cannot wrap.
    if (vertexCount > NoNeighbour || faceCount >= NoNeighbour)
        return MeshError{MeshErrorKind::InvalidData,
                         std::string(file.FileName()) + ": the merged meshes need more than 32-bit indices"};
    return Merge(collector.Meshes());
}

MeshResult<MeshData> LoadMeshFromXFile(const std::filesystem::path& path) {
    auto file = xfile::ReadXFileFromPath(path);
    if (!file)
        return MeshError{MeshErrorKind::FileNotRead, file.Error().message};
    return LoadMeshFromXFile(*file);
}

MeshResult<MeshData> LoadMeshFromXFile(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    auto file = xfile::ReadXFile(bytes, fileName);
    if (!file)
        return MeshError{MeshErrorKind::FileNotRead, file.Error().message};
    return LoadMeshFromXFile(*file);
}

} // namespace morvane::mesh
