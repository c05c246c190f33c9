#pragma once
// A platform mesh with its materials, textures, an optional override material, bounding volumes and,
// for skinned meshes, the bones that move it. Frames draw it in two passes: subsets whose diffuse alpha
// is exactly 1 in the opaque pass, those below 1 in the translucent pass.

#include "device/D3DMath.h"
#include "device/D3DTypes.h"
#include "device/DeviceResources.h"
#include "scene/D3DXMesh.h"
#include "scene/mesh/BlendedMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class CD3DFrame;
class Direct3DDevice;

namespace xfile {
class XFileDataObject;
}
namespace mesh {
struct SkinnedMesh;
}

class CD3DMesh {
public:
    CD3DMesh();
    ~CD3DMesh();

    std::shared_ptr<D3DXMesh> mesh;
    std::shared_ptr<mesh::SkinnedMesh> skinmesh;
    bool bUseMaterials = false;
    bool bUseMaterialOverride = false;
    std::string ObjectName;
    bool bSkinned = false;
    float SphereRadius = 0;
    bool bHasSphere = false;

    static const char* ClassName() { return "CD3DMesh"; }

    void Init() { bUseMaterials = true; }
    // Wraps a mesh with one empty material entry, drawn with whatever material the device holds. The
    // adjacency, texture names and skin of a mesh held before are dropped (so Optimize then fails).
    void InitFromD3DXMesh(std::shared_ptr<D3DXMesh> meshIn);
    // Fills the mesh from one mesh data object; false when the data cannot be read as a mesh (the mesh
    // is then left empty), with the reason, naming the file and the place, in *error when given.
    bool InitFromXOF(Direct3DDevice* device, const xfile::XFileDataObject& meshData,
                     std::string* error = nullptr);
    // Fills the mesh from a whole file (every mesh in it, placed by its frames); false when neither the
    // name nor the media folder followed by the name can be loaded, with the reader's message in *error.
    bool InitFromFile(Direct3DDevice* device, const std::string& name, std::string* error = nullptr);
    void Destroy();
    void InvalidateDeviceObjects() {}
    void RestoreDeviceObjects(Direct3DDevice*) {}

    // Materials; an index at or above the material count raises SceneError.
    std::int32_t GetMaterialCount() const { return materialCount_; }
    void SetMaterialCount(std::int32_t count);
    void SetMaterial(std::int32_t index, const Material8& material);
    Material8 GetMaterial(std::int32_t index) const;
    void SetMaterialTexture(std::int32_t index, std::shared_ptr<Texture8> texture);
    std::shared_ptr<Texture8> GetMaterialTexture(std::int32_t index) const;
    const std::vector<std::string>& GetTextureNames() const { return textureNames_; }
    void SetMaterialOverride(const Material8& material);
    void GetMaterialOverride(Material8& material) const { material = override_; }

    // Geometry. Without a mesh these raise SceneError, except SetFVF which then does nothing.
    void SetFVF(Direct3DDevice* device, std::uint32_t fvf);
    void ComputeNormals();
    void FlipNormals();
    void Translate(float x, float y, float z);
    void Optimize();
    void ComputeBoundingVolumes();
    Vector3 SphereCenter() const { return sphereCenter_; }
    void GetLocalBox(Vector3& minimum, Vector3& maximum) const;
    const std::vector<std::uint32_t>& Adjacency() const { return adjacency_; }

    // Drawing.
    void RenderEx(Direct3DDevice* device, bool drawOpaqueSubsets, bool drawAlphaSubsets);
    void Render(Direct3DDevice* device);
    void RenderSkin();
    void BindBoneFrames(const std::shared_ptr<CD3DFrame>& root);

    // Skinned mesh state, for inspection.
    std::int32_t GetBoneCount() const { return boneCount_; }
    const std::vector<std::string>& GetBoneNames() const { return boneNames_; }
    const std::vector<Matrix4>& GetBoneOffsets() const { return boneOffsets_; }
    const std::vector<mesh::BoneCombination>& GetBoneCombinations() const { return boneCombinations_; }
    std::uint32_t GetMaxFaceInfluences() const { return maxFaceInfluences_; }

private:
    // Takes a loaded mesh with its adjacency, materials and textures.
    void AdoptMesh(mesh::MeshData data);
    void LoadMaterials(const std::vector<mesh::MeshMaterial>& materials);
    void SetSubsetMaterial(Direct3DDevice& device, std::int32_t index);
    void CheckIndex(std::int32_t index, const char* operation) const;
    D3DXMesh& RequireMesh(const char* operation) const;
    bool LoadSkinnedMesh(const xfile::XFileDataObject& meshData, std::string* error);
    void ReleaseSkin();

    Vector3 sphereCenter_;
    Material8 override_{};
    std::int32_t materialCount_ = 0;
    std::vector<Material8> materials_;
    std::vector<std::shared_ptr<Texture8>> textures_;
    std::vector<std::string> textureNames_;
    std::vector<std::uint32_t> adjacency_;
    bool hasAdjacency_ = false;
    std::vector<std::string> boneNames_;
    std::vector<std::weak_ptr<CD3DFrame>> boneFrames_;
    std::uint32_t maxFaceInfluences_ = 0;
    std::array<std::int32_t, 4> worldMatrixSlots_{};
    std::vector<Matrix4> boneOffsets_;
    std::vector<mesh::BoneCombination> boneCombinations_;
    std::int32_t boneCount_ = 0;
    bool bonesAttached_ = false;
};

} // namespace morvane
