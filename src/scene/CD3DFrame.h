#pragma once
// A node of the scene graph: ordered child frames and meshes, a local transform relative to the parent,
// the combined (world) transform cached by UpdateFrames, an Enabled switch, a name and optional
// callbacks around its drawing. Children and meshes are shared; a frame does not know its parent.

#include "device/D3DMath.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class CD3DMesh;
class CD3DAnimation;
class D3DXMesh;
class Direct3DDevice;
class XFilePrefetch;

namespace xfile {
class XFileDataObject;
}

// Told the id it was registered with, before a frame's meshes are drawn or after its subtree is.
using FrameRenderCallback = std::function<void(std::int32_t id)>;

// How AddRotation, AddScale and AddTranslation combine their transform O with the local matrix L.
enum CombineType : std::int32_t {
    CombineBefore = 0,  // O x L: acts first, in the frame's own space
    CombineAfter = 1,   // L x O: acts last, in the parent's space
    CombineReplace = 2, // O
};

// Frame nesting a tree may have; well beyond what a file can nest (the reader stops at 256 levels), and
// well within the stack the recursive walks need.
inline constexpr std::size_t kMaxFrameDepth = 1024;

class CD3DFrame : public std::enable_shared_from_this<CD3DFrame> {
public:
    CD3DFrame();

    std::string ObjectName;
    bool Enabled = true;

    static const char* ClassName() { return "CD3DFrame"; }

    // Hierarchy. AddChild raises SceneError, adding nothing, for a child whose subtree holds this frame
    // (a cycle) or nests deeper than kMaxFrameDepth.
    void AddChild(std::shared_ptr<CD3DFrame> child);
    void AddMesh(std::shared_ptr<CD3DMesh> childMesh);
    std::shared_ptr<CD3DMesh> AddD3DXMesh(std::shared_ptr<D3DXMesh> mesh);
    std::int32_t GetChildFrameCount() const { return childFrameCount_; }
    std::int32_t GetChildMeshCount() const { return childMeshCount_; }
    // Raise SceneError for an index outside 0 .. count - 1.
    std::shared_ptr<CD3DFrame> GetChildFrame(std::int32_t index) const;
    std::shared_ptr<CD3DMesh> GetChildMesh(std::int32_t index) const;
    std::int32_t GetChildFrameCapacity() const { return static_cast<std::int32_t>(children_.size()); }
    std::int32_t GetChildMeshCapacity() const { return static_cast<std::int32_t>(meshes_.size()); }

    // A frame or a mesh; exactly one of the two is set when something was found.
    struct Found {
        std::shared_ptr<CD3DFrame> frame;
        std::shared_ptr<CD3DMesh> mesh;
        explicit operator bool() const { return frame || mesh; }
    };
    // Depth first: this frame, its meshes, then each child's own search. Names compare exactly.
    Found FindChildObject(const std::string& name, std::int32_t flags = 0);
    // The frame whose lists directly hold an object of that name.
    std::shared_ptr<CD3DFrame> FindChildParent(const std::string& name, std::int32_t flags = 0);
    // Empties both lists; everything else about the frame stays.
    void Destroy();

    // Transform components; each setter rebuilds the local matrix from all four.
    void SetPosition(Vector3 position);
    void SetOrientation(Quaternion orientation);
    void SetOrientationCenter(Vector3 center);
    void SetScale(float scale);
    // The translation row of the current local matrix (not the stored component).
    Vector3 GetPosition() const;
    Quaternion GetOrientation() const { return orientation_; }
    Vector3 GetOrientationCenter() const { return orientationCenter_; }
    float GetScale() const { return scale_; }

    void SetMatrix(const Matrix4& matrix) { local_ = matrix; }
    const Matrix4& GetMatrix() const { return local_; }
    const Matrix4& GetUpdatedMatrix() const { return combined_; }
    const Matrix4& GetInverseUpdatedMatrix() const { return inverseCombined_; }
    void UpdateFrames();
    void AddRotation(std::int32_t combineType, float x, float y, float z, float angle);
    void AddScale(std::int32_t combineType, float x, float y, float z);
    void AddTranslation(std::int32_t combineType, float x, float y, float z);

    // Conversions with the matrices cached by the last UpdateFrames.
    Vector3 TransformCoord(Vector3 v) const { return Vec3TransformCoord(v, combined_); }
    Vector3 TransformNormal(Vector3 v) const { return Vec3TransformNormal(v, combined_); }
    Vector3 InverseTransformCoord(Vector3 v) const { return Vec3TransformCoord(v, inverseCombined_); }
    Vector3 InverseTransformNormal(Vector3 v) const { return Vec3TransformNormal(v, inverseCombined_); }

    // Draws the enabled part of the subtree on Device3D (the argument is not used): every opaque subset
    // first, then every translucent one.
    void Render(Direct3DDevice* device);
    void SetPreRenderCallback(FrameRenderCallback callback, std::int32_t id);
    void SetPostRenderCallback(FrameRenderCallback callback, std::int32_t id);

    // Walks applying one operation to every mesh of the subtree (own meshes, then children's).
    void SetFVF(Direct3DDevice* device, std::uint32_t fvf);
    void ComputeNormals();
    void FlipNormals();
    void Optimize();
    void ComputeBoundingVolumes();
    void AttachSkinBones(const std::shared_ptr<CD3DFrame>& root);
    void RenderSkinned();

    void InvalidateDeviceObjects() {}
    void RestoreDeviceObjects(Direct3DDevice*) {}

    // Fills the frame from an .x file: top-level frames become children, top-level meshes its meshes,
    // animation sets go to the animation receiver when one is given. False when the file cannot be read,
    // and when reading stopped at a fault part way: what came before the fault stays loaded, and the
    // parent is not given the frame. A file the prefetch holds is taken from it instead of being read
    // here. *error, when given, receives the first fault met (file and place), even one the walk skipped
    // over; it is left empty when there was none. Nothing is thrown.
    bool InitFromFile(Direct3DDevice* device, const std::string& file,
                      const std::shared_ptr<CD3DFrame>& parent,
                      const std::shared_ptr<CD3DAnimation>& animationParent,
                      XFilePrefetch* prefetch = nullptr, std::string* error = nullptr);
    // Reads one frame data object into this (new) frame, attaching it to the parent first. On false,
    // *error (when given and still empty) says why.
    bool LoadFrameData(Direct3DDevice* device, xfile::XFileDataObject& object,
                       const std::shared_ptr<CD3DFrame>& parent, std::string* error = nullptr);

private:
    // Raises SceneError when the child's subtree holds this frame or nests deeper than kMaxFrameDepth.
    void CheckCanHold(const CD3DFrame& child) const;
    void RebuildLocalMatrix();
    void UpdateFrames(const Matrix4& parent);
    void RenderSubtree(Direct3DDevice& device, bool opaque, bool alpha);
    template <class Operation> void ForEachMesh(const Operation& operation);

    Matrix4 local_ = MatrixIdentity();
    Matrix4 combined_;        // zeros until UpdateFrames
    Matrix4 inverseCombined_; // zeros until UpdateFrames
    std::int32_t childFrameCount_ = 0;
    std::int32_t childMeshCount_ = 0;
    std::vector<std::shared_ptr<CD3DMesh>> meshes_;    // sized to the capacity
    std::vector<std::shared_ptr<CD3DFrame>> children_; // sized to the capacity
    FrameRenderCallback preRender_;
    std::int32_t preRenderId_ = 0;
    FrameRenderCallback postRender_;
    std::int32_t postRenderId_ = 0;
    Vector3 position_;
    Quaternion orientation_ = QuaternionIdentity();
    Vector3 orientationCenter_;
    float scale_ = 1.0f;
};

// A new empty frame, added as a child of the parent when one is given.
std::shared_ptr<CD3DFrame> NewFrame(const std::shared_ptr<CD3DFrame>& parent);

} // namespace morvane
