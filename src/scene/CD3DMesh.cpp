/*
 * Wraps a drawable mesh with per-subset materials and textures, filled from a ready mesh, from one
 * mesh data object (plain, or skinned while the global LoadSkinned flag is set), or from a whole
 * file. Each loading path builds a D3DXMesh and then runs LoadMaterials, which sizes materials_,
 * textures_ and textureNames_ to one entry per material and sets materialCount_. Adjacency is kept
 * beside the mesh and read only by Optimize, while the geometry edits either change the shared
 * mesh in place or swap in a new one. Drawing takes its device from Device3D, not from the
 * argument. RenderEx splits subsets by diffuse alpha, and RenderSkin loads one world matrix per
 * blend slot for each bone combination, so BindBoneFrames must run first or every bone stays at
 * rest.
 */
#include "scene/CD3DMesh.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/Direct3DDevice.h"
#include "device/TextureCache.h"
#include "scene/CD3DFrame.h"
#include "scene/SceneError.h"
#include "scene/mesh/MeshBounds.h"
#include "scene/mesh/MeshFromXFile.h"
#include "scene/mesh/MeshFromXof.h"
#include "scene/mesh/MeshNormals.h"
#include "scene/mesh/MeshOptimize.h"
#include "scene/mesh/MeshVertexBuffer.h"
#include "scene/mesh/SkinMeshFromXof.h"
#include "scene/mesh/SkinnedMesh.h"
#include "scene/xfile/XFileReader.h"

namespace morvane {

using namespace d3d;

CD3DMesh::CD3DMesh() = default;
CD3DMesh::~CD3DMesh() = default;

void CD3DMesh::InitFromD3DXMesh(std::shared_ptr<D3DXMesh> meshIn) {
    // Nothing of a mesh held before stays: its adjacency would feed Optimize wrong faces, its bones would
    // skin geometry they were never bound to.
    ReleaseSkin();
    skinmesh.reset();
    bSkinned = false;
    boneFrames_.clear();
    boneOffsets_.clear();
    boneCombinations_.clear();
    textureNames_.clear();
    bUseMaterials = false;
    // One default material with one null texture keeps materials_, textures_ and materialCount_
    // the same length, so the drawing passes count exactly one subset and draw subset 0.
    materials_.assign(1, Material8{});
    textures_.assign(1, nullptr);
    materialCount_ = 1;
    mesh = std::move(meshIn);
}

// Leaves bUseMaterials true and does not touch adjacency_, bone names or bSkinned, so each caller
// clears those itself: InitFromXOF through ReleaseSkin, InitFromFile by hand.
void CD3DMesh::Destroy() {
    textures_.clear();
    materials_.clear();
    textureNames_.clear();
    boneFrames_.clear();
    boneOffsets_.clear();
    boneCombinations_.clear();
    materialCount_ = 0;
    bUseMaterials = true;
    mesh.reset();
    skinmesh.reset();
}

// Clears only the adjacency and the per-bone counts and names; bone frames, offsets and
// combinations are cleared by Destroy and InitFromD3DXMesh.
void CD3DMesh::ReleaseSkin() {
    adjacency_.clear();
    hasAdjacency_ = false;
    boneNames_.clear();
    boneCount_ = 0;
    maxFaceInfluences_ = 0;
    bonesAttached_ = false;
}

namespace {

// The mesh library's messages name the mesh and the place; the file is added here.
bool Refuse(const xfile::XFileDataObject& meshData, const morvane::mesh::MeshError& failure,
            std::string* error) {
    if (error)
        *error = std::string(meshData.File()->FileName()) + ": " + failure.message;
    return false;
}

} // namespace

// The device argument is not read. Because Destroy ran first, a failed load leaves no geometry and
// zero materials.
bool CD3DMesh::InitFromXOF(Direct3DDevice*, const xfile::XFileDataObject& meshData, std::string* error) {
    Destroy();
    ReleaseSkin();
    ObjectName = std::string(meshData.GetName());
    bSkinned = false;
    // The flag is global, so every mesh object loaded while it is set goes through the skinned
    // loader, even one that has no bones.
    if (morvane::LoadSkinned)
        return LoadSkinnedMesh(meshData, error);
    auto loaded = morvane::mesh::LoadMeshFromXof(meshData.Object());
    if (!loaded)
        return Refuse(meshData, loaded.Error(), error);
    AdoptMesh(std::move(loaded).Value());
    return true;
}

void CD3DMesh::AdoptMesh(morvane::mesh::MeshData data) {
    // Drawing never reads the adjacency, so the mesh keeps none and Optimize takes this one: one copy
    // instead of two (three entries per face).
    adjacency_ = std::move(data.adjacency);
    // A moved-from vector is valid but its contents are unspecified, so clearing it guarantees the
    // D3DXMesh built below starts with no adjacency.
    data.adjacency.clear();
    hasAdjacency_ = true;
    // The materials are copied before data is moved into the mesh on the next line; after that
    // move they can no longer be read.
    const std::vector<morvane::mesh::MeshMaterial> materials = data.materials;
    mesh = std::make_shared<D3DXMesh>(std::move(data));
    LoadMaterials(materials);
}

bool CD3DMesh::LoadSkinnedMesh(const xfile::XFileDataObject& meshData, std::string* error) {
    auto loaded = morvane::mesh::LoadSkinMeshFromXof(meshData.Object());
    if (!loaded)
        return Refuse(meshData, loaded.Error(), error);
    skinmesh = std::make_shared<morvane::mesh::SkinnedMesh>(std::move(loaded).Value());
    // The adjacency is copied, not moved, because skinmesh keeps its own mesh alive for as long as
    // this object holds it.
    adjacency_ = skinmesh->mesh.adjacency;
    hasAdjacency_ = true;
    const std::vector<morvane::mesh::MeshMaterial> materials = skinmesh->mesh.materials;
    boneCount_ = static_cast<std::int32_t>(skinmesh->bones.size());
    // With no bones the unskinned mesh is drawn through Render like any other, and skinmesh is
    // still kept.
    if (boneCount_ == 0) {
        bSkinned = false;
        mesh = std::make_shared<D3DXMesh>(skinmesh->mesh);
        LoadMaterials(materials);
        return true;
    }
    // Here the drawable mesh is the blended one: its subset i is bone combination i rather than
    // material i. This is why Render skips skinned meshes and RenderSkin draws them.
    auto blended = morvane::mesh::ConvertToBlendedMesh(*skinmesh);
    if (!blended)
        return Refuse(meshData, blended.Error(), error);
    bSkinned = true;
    maxFaceInfluences_ = blended->maxFaceInfluences;
    // Blend slot j of every combination is written to worldMatrixSlots_[j] by RenderSkin.
    worldMatrixSlots_ = {D3DTS_WORLD, D3DTS_WORLD1, D3DTS_WORLD2, D3DTS_WORLD3};
    boneCombinations_ = blended->combinations;
    // Names and offsets are pushed in bone order, so a bone id from a combination indexes
    // boneNames_, boneOffsets_ and boneFrames_ alike.
    for (const morvane::mesh::Bone& bone : skinmesh->bones) {
        boneNames_.push_back(bone.name);
        boneOffsets_.push_back(bone.offset);
    }
    mesh = std::make_shared<D3DXMesh>(std::move(blended->mesh));
    LoadMaterials(materials);
    return true;
}

bool CD3DMesh::InitFromFile(Direct3DDevice*, const std::string& name, std::string* error) {
    Destroy();
    adjacency_.clear();
    hasAdjacency_ = false;
    bSkinned = false;
    try {
        auto loaded = morvane::mesh::LoadMeshFromXFile(std::filesystem::path(name));
        // A file that is there but cannot be read says more than a missing second name.
        if (!loaded && !MediaPath.empty()) {
            auto second = morvane::mesh::LoadMeshFromXFile(std::filesystem::path(MediaPath + name));
            std::error_code ignored;
            // The second result replaces the first when it loads, or when the plain name is
            // absent. Example: if "a.x" exists but is corrupt and the media copy is missing, the
            // error reported is the one from reading "a.x". The error_code overload does not
            // throw, and a failed check counts as absent.
            if (second || !std::filesystem::exists(name, ignored))
                loaded = std::move(second);
        }
        if (!loaded) {
            if (error)
                *error = loaded.Error().message;
            return false;
        }
        AdoptMesh(std::move(loaded).Value());
        return true;
    } catch (const std::bad_alloc&) {
        // A file may ask for more memory than there is; that fails the load, never the program.
        Destroy();
        if (error)
            *error = name + ": out of memory while loading";
        return false;
    }
}

// An empty list returns early and leaves whatever the caller's Destroy left, which is zero
// materials, so nothing gets drawn.
void CD3DMesh::LoadMaterials(const std::vector<morvane::mesh::MeshMaterial>& materials) {
    const auto count = static_cast<std::int32_t>(materials.size());
    if (count <= 0)
        return;
    materialCount_ = count;
    materials_.resize(count);
    textures_.resize(count);
    textureNames_.resize(count);
    for (std::int32_t i = 0; i < count; ++i) {
        materials_[i] = materials[i].material;
        // The key light's ambient falls on the surface in its own colour.
        materials_[i].Ambient = materials_[i].Diffuse;
        textureNames_[i] = materials[i].textureFilename;
        // The callback is used only when the flag is set and the callable is non-empty; otherwise
        // the texture comes from GetTexture with the device held in Device3D.
        textures_[i] = HasTextureLoadCallback && TextureLoadCallbackObject
                           ? TextureLoadCallbackObject(textureNames_[i])
                           : GetTexture(Device3D.get(), textureNames_[i]);
    }
}

void CD3DMesh::CheckIndex(std::int32_t index, const char* operation) const {
    // Checks against materialCount_, not the vector sizes. Example: with 3 materials, index 3
    // throws "CD3DMesh::GetMaterial: material 3 of 3".
    if (index < 0 || index >= materialCount_)
        throw SceneError(std::string("CD3DMesh::") + operation + ": material " + std::to_string(index) +
                         " of " + std::to_string(materialCount_));
}

D3DXMesh& CD3DMesh::RequireMesh(const char* operation) const {
    if (!mesh)
        throw SceneError(std::string("CD3DMesh::") + operation + ": the mesh \"" + ObjectName +
                         "\" has no geometry");
    return *mesh;
}

void CD3DMesh::SetMaterialCount(std::int32_t count) {
    // A negative count becomes 0. textureNames_ keeps its old length, so GetTextureNames can
    // differ from the material count.
    materialCount_ = std::max(0, count);
    materials_.resize(materialCount_);
    textures_.resize(materialCount_);
}

void CD3DMesh::SetMaterial(std::int32_t index, const Material8& material) {
    CheckIndex(index, "SetMaterial");
    materials_[index] = material;
}

Material8 CD3DMesh::GetMaterial(std::int32_t index) const {
    CheckIndex(index, "GetMaterial");
    return materials_[index];
}

void CD3DMesh::SetMaterialTexture(std::int32_t index, std::shared_ptr<Texture8> texture) {
    CheckIndex(index, "SetMaterialTexture");
    textures_[index] = std::move(texture);
}

std::shared_ptr<Texture8> CD3DMesh::GetMaterialTexture(std::int32_t index) const {
    CheckIndex(index, "GetMaterialTexture");
    return textures_[index];
}

void CD3DMesh::SetMaterialOverride(const Material8& material) {
    // Only RenderEx reads the override, and only while bUseMaterials is false; Render ignores it.
    override_ = material;
    bUseMaterialOverride = true;
}

void CD3DMesh::SetFVF(Direct3DDevice*, std::uint32_t fvf) {
    if (!mesh)
        return;
    auto clone = morvane::mesh::CloneToVertexFormat(mesh->Data(), fvf);
    if (!clone)
        throw SceneError("CD3DMesh::SetFVF: " + clone.Error().message);
    // The clone replaces the shared mesh, so anyone else holding the old pointer keeps the old
    // vertex format.
    mesh = std::make_shared<D3DXMesh>(std::move(clone).Value());
}

void CD3DMesh::ComputeNormals() {
    D3DXMesh& target = RequireMesh("ComputeNormals");
    if (auto status = morvane::mesh::ComputeNormals(target.LockData()); !status)
        throw SceneError("CD3DMesh::ComputeNormals: " + status.Error().message);
}

void CD3DMesh::FlipNormals() {
    D3DXMesh& target = RequireMesh("FlipNormals");
    // Meshes in any other vertex format are left unchanged without an error.
    if (target.GetFVF() != MeshVertexFormat)
        return;
    for (Vector3& normal : target.LockData().normals)
        normal = Vec3Scale(normal, -1);
}

void CD3DMesh::Translate(float x, float y, float z) {
    D3DXMesh& target = RequireMesh("Translate");
    if (target.GetFVF() != MeshVertexFormat)
        return;
    // Example: Translate(1, 0, 0) moves (2, 3, 4) to (3, 3, 4). The stored sphere is not
    // recomputed until ComputeBoundingVolumes runs again.
    for (Vector3& position : target.LockData().positions)
        position = Vec3Add(position, {x, y, z});
}

void CD3DMesh::Optimize() {
    D3DXMesh& target = RequireMesh("Optimize");
    // Only AdoptMesh and LoadSkinnedMesh set this flag, so a mesh given through InitFromD3DXMesh
    // always throws here.
    if (!hasAdjacency_)
        throw SceneError("CD3DMesh::Optimize: the mesh \"" + ObjectName + "\" has no adjacency");
    // The optimizer works on a copy, so a failure leaves the drawn mesh untouched, and success
    // swaps in a new one.
    morvane::mesh::MeshData optimized = target.Data();
    optimized.adjacency = adjacency_;
    if (!morvane::mesh::Optimize(optimized, morvane::mesh::OptimizeLevel::VertexCache))
        return; // the mesh stays as it was
    mesh = std::make_shared<D3DXMesh>(std::move(optimized));
}

void CD3DMesh::ComputeBoundingVolumes() {
    auto sphere =
        morvane::mesh::ComputeBoundingSphere(RequireMesh("ComputeBoundingVolumes").Data().positions);
    // On failure the earlier SphereRadius, center and bHasSphere are kept.
    if (!sphere)
        throw SceneError("CD3DMesh::ComputeBoundingVolumes: " + sphere.Error().message);
    sphereCenter_ = sphere->center;
    SphereRadius = sphere->radius;
    bHasSphere = true;
}

void CD3DMesh::GetLocalBox(Vector3& minimum, Vector3& maximum) const {
    // The box is recomputed from the positions on every call and is never cached.
    auto box = morvane::mesh::ComputeBoundingBox(RequireMesh("GetLocalBox").Data().positions);
    if (!box)
        throw SceneError("CD3DMesh::GetLocalBox: " + box.Error().message);
    minimum = box->minimum;
    maximum = box->maximum;
}

// No bounds check here: every caller keeps index below the smaller of materialCount_ and
// materials_.size().
void CD3DMesh::SetSubsetMaterial(Direct3DDevice& device, std::int32_t index) {
    device.SetMaterial(materials_[index]);
    device.SetTexture(0, textures_[index]);
}

void CD3DMesh::RenderEx(Direct3DDevice*, bool drawOpaqueSubsets, bool drawAlphaSubsets) {
    Direct3DDevice* device = Device3D.get();
    if (!mesh || !device)
        return;
    // Taking the smaller size keeps indexing in range even when materialCount_ and the vectors
    // disagree.
    const std::int32_t count =
        std::min<std::int32_t>(materialCount_, static_cast<std::int32_t>(materials_.size()));
    if (drawOpaqueSubsets) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (bUseMaterials) {
                // The test is exact, so a diffuse alpha of 0.999 falls to the translucent pass.
                if (materials_[i].Diffuse.a == 1.0f) {
                    SetSubsetMaterial(*device, i);
                    mesh->DrawSubset(*device, i);
                }
            } else if (!bUseMaterialOverride) {
                mesh->DrawSubset(*device, i);
            } else if (override_.Diffuse.a == 1.0f) {
                device->SetTexture(0, textures_[i]);
                device->SetMaterial(override_);
                mesh->DrawSubset(*device, i);
            }
        }
    }
    // Without materials or an override, every subset was already drawn in the opaque pass, so
    // there is nothing translucent left to draw.
    if (!drawAlphaSubsets || (!bUseMaterials && !bUseMaterialOverride))
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        if (bUseMaterials) {
            if (materials_[i].Diffuse.a < 1.0f) {
                SetSubsetMaterial(*device, i);
                mesh->DrawSubset(*device, i);
            }
        } else if (bUseMaterialOverride && override_.Diffuse.a < 1.0f) {
            device->SetMaterial(override_);
            device->SetTexture(0, textures_[i]);
            mesh->DrawSubset(*device, i);
        }
    }
}

void CD3DMesh::Render(Direct3DDevice*) {
    Direct3DDevice* device = Device3D.get();
    // Skinned meshes are drawn only by RenderSkin, because their subsets are bone combinations.
    // Subsets here are drawn whatever their alpha, and the override is never used.
    if (!mesh || bSkinned || !device)
        return;
    const std::int32_t count =
        std::min<std::int32_t>(materialCount_, static_cast<std::int32_t>(materials_.size()));
    for (std::int32_t i = 0; i < count; ++i) {
        if (bUseMaterials)
            SetSubsetMaterial(*device, i);
        mesh->DrawSubset(*device, i);
    }
}

void CD3DMesh::BindBoneFrames(const std::shared_ptr<CD3DFrame>& root) {
    // Every slot starts as an empty weak_ptr, so a null root, or a name that is not found, leaves
    // that bone at rest. Because the pointers are weak, a frame deleted later also falls back to
    // identity.
    boneFrames_.assign(boneCount_, {});
    for (std::int32_t k = 0; k < boneCount_ && root; ++k)
        boneFrames_[k] = root->FindChildObject(boneNames_[k]).frame;
    bonesAttached_ = true;
}

void CD3DMesh::RenderSkin() {
    Direct3DDevice* device = Device3D.get();
    if (!bSkinned || !mesh || !device || maxFaceInfluences_ == 0)
        return;
    const std::uint32_t slotCount = std::min<std::uint32_t>(maxFaceInfluences_, morvane::mesh::MaxBlendBones);
    // Example: with three influences per face and MaxBlendBones at least three, slotCount is 3 and
    // the blend state is set to 2.
    device->SetRenderState(D3DRS_VERTEXBLEND, slotCount - 1);
    for (std::size_t i = 0; i < boneCombinations_.size(); ++i) {
        const morvane::mesh::BoneCombination& combination = boneCombinations_[i];
        for (std::uint32_t j = 0; j < slotCount; ++j) {
            const std::uint32_t bone = combination.boneIds[j];
            // A skipped slot keeps the matrix loaded for the previous combination.
            if (bone == morvane::mesh::NoBone || bone >= boneOffsets_.size())
                continue;
            // A bone whose frame was not found stays at rest.
            const auto frame = bone < boneFrames_.size() ? boneFrames_[bone].lock() : nullptr;
            const Matrix4 boneMatrix = frame ? frame->GetUpdatedMatrix() : MatrixIdentity();
            // Each matrix combines the bone's offset with its frame's current matrix.
            device->SetTransform(worldMatrixSlots_[j], MatrixMultiply(boneOffsets_[bone], boneMatrix));
        }
        // Faces without a material are not drawn, as in the other passes.
        const std::uint32_t attribute = combination.attributeId;
        if (attribute >= static_cast<std::uint32_t>(materialCount_) || attribute >= materials_.size())
            continue;
        SetSubsetMaterial(*device, static_cast<std::int32_t>(attribute));
        // The subset drawn is the combination index i, not the material attribute.
        mesh->DrawSubset(*device, static_cast<std::uint32_t>(i));
    }
    // Blending is switched off again so that later draws without a skin are not blended.
    device->SetRenderState(D3DRS_VERTEXBLEND, 0);
}

} // namespace morvane
