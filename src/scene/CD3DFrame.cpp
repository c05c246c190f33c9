/*
 * Implements the scene-graph node. Children and meshes live in vectors grown in steps of five,
 * with separate counts of used slots. AddChild first walks the new child's subtree and refuses
 * cycles and excessive depth. The component setters rebuild the local matrix from position,
 * orientation, centre and scale. SetMatrix and AddRotation, AddScale and AddTranslation change it
 * in place, and the next component setter overwrites those changes. UpdateFrames caches the world
 * and inverse-world matrices down the tree. Render walks the tree twice on the shared device,
 * using its world transform as a stack, and ForEachMesh applies one mesh operation across the
 * subtree.
 */
#include "scene/CD3DFrame.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "scene/CD3DMesh.h"
#include "scene/SceneError.h"

#include <unordered_set>
#include <utility>

namespace morvane {

using namespace d3d;

namespace {

constexpr std::int32_t FrameListGrowth = 5;

// The vector's size is the capacity and count the slots in use: with count 5 and size 5 the vector
// grows to 10, the item goes to slot 5 and count becomes 6. Empty pointers are stored too; every
// walk skips them.
template <class T>
void Append(std::vector<std::shared_ptr<T>>& list, std::int32_t& count, std::shared_ptr<T> item) {
    if (count >= static_cast<std::int32_t>(list.size()))
        list.resize(list.size() + FrameListGrowth);
    list[count++] = std::move(item);
}

Matrix4 Combine(std::int32_t combineType, const Matrix4& transform, const Matrix4& local) {
    switch (combineType) {
    case CombineBefore:
        return MatrixMultiply(transform, local);
    case CombineAfter:
        return MatrixMultiply(local, transform);
    case CombineReplace:
        return transform;
    // An unknown combine type leaves the local matrix unchanged.
    default:
        return local;
    }
}

} // namespace

CD3DFrame::CD3DFrame() {
    // Sets the identity matrix that UpdateFrames() and Render start their walks from.
    IdentityMatrix = MatrixIdentity();
}

std::shared_ptr<CD3DFrame> NewFrame(const std::shared_ptr<CD3DFrame>& parent) {
    auto frame = std::make_shared<CD3DFrame>();
    if (parent)
        parent->AddChild(frame);
    return frame;
}

void CD3DFrame::AddChild(std::shared_ptr<CD3DFrame> child) {
    // The check runs before anything is appended, so a refused child leaves the lists unchanged.
    // An empty child is appended without a check.
    if (child)
        CheckCanHold(*child);
    Append(children_, childFrameCount_, std::move(child));
}

// Every walk of the tree recurses, so a child that holds this frame (a cycle) would never end one, and a
// subtree deeper than kMaxFrameDepth could exhaust the stack: both are refused here, where they would be
// made. The search is iterative and visits each frame once, however the subtree shares them.
void CD3DFrame::CheckCanHold(const CD3DFrame& child) const {
    // The child itself is depth 1, so the refusal comes once some frame is reached at depth 1024.
    std::vector<std::pair<const CD3DFrame*, std::size_t>> pending{{&child, 1}};
    std::unordered_set<const CD3DFrame*> seen{&child};
    while (!pending.empty()) {
        const auto [frame, depth] = pending.back();
        pending.pop_back();
        if (frame == this)
            throw SceneError("CD3DFrame::AddChild: frame '" + ObjectName +
                             "' is in the subtree of the child; adding it would make a cycle");
        if (depth >= kMaxFrameDepth)
            throw SceneError("CD3DFrame::AddChild: the child's subtree nests deeper than " +
                             std::to_string(kMaxFrameDepth) + " frames");
        for (std::int32_t i = 0; i < frame->childFrameCount_; ++i) {
            const CD3DFrame* next = frame->children_[i].get();
            // The seen set also ends the search when the child's subtree already holds a cycle
            // that does not pass through this frame.
            if (next && seen.insert(next).second)
                pending.emplace_back(next, depth + 1);
        }
    }
}

void CD3DFrame::AddMesh(std::shared_ptr<CD3DMesh> childMesh) {
    Append(meshes_, childMeshCount_, std::move(childMesh));
}

std::shared_ptr<CD3DMesh> CD3DFrame::AddD3DXMesh(std::shared_ptr<D3DXMesh> mesh) {
    auto wrapper = std::make_shared<CD3DMesh>();
    wrapper->InitFromD3DXMesh(std::move(mesh));
    AddMesh(wrapper);
    return wrapper;
}

// Only slots below the count are valid; slots past it up to the capacity are empty.
std::shared_ptr<CD3DFrame> CD3DFrame::GetChildFrame(std::int32_t index) const {
    if (index < 0 || index >= childFrameCount_)
        throw SceneError("CD3DFrame::GetChildFrame: index " + std::to_string(index) + " outside 0.." +
                         std::to_string(childFrameCount_ - 1));
    return children_[index];
}

std::shared_ptr<CD3DMesh> CD3DFrame::GetChildMesh(std::int32_t index) const {
    if (index < 0 || index >= childMeshCount_)
        throw SceneError("CD3DFrame::GetChildMesh: index " + std::to_string(index) + " outside 0.." +
                         std::to_string(childMeshCount_ - 1));
    return meshes_[index];
}

CD3DFrame::Found CD3DFrame::FindChildObject(const std::string& name, std::int32_t flags) {
    if (ObjectName == name)
        return {shared_from_this(), nullptr};
    for (std::int32_t i = 0; i < childMeshCount_; ++i)
        if (meshes_[i] && meshes_[i]->ObjectName == name)
            return {nullptr, meshes_[i]};
    for (std::int32_t i = 0; i < childFrameCount_; ++i)
        if (children_[i])
            if (Found found = children_[i]->FindChildObject(name, flags))
                return found;
    return {};
}

std::shared_ptr<CD3DFrame> CD3DFrame::FindChildParent(const std::string& name, std::int32_t flags) {
    // This frame's own name is never tested, only the names in its lists: its meshes first, then
    // each child frame's name before that child's subtree.
    for (std::int32_t i = 0; i < childMeshCount_; ++i)
        if (meshes_[i] && meshes_[i]->ObjectName == name)
            return shared_from_this();
    for (std::int32_t i = 0; i < childFrameCount_; ++i) {
        if (!children_[i])
            continue;
        if (children_[i]->ObjectName == name)
            return shared_from_this();
        if (auto parent = children_[i]->FindChildParent(name, flags))
            return parent;
    }
    return nullptr;
}

void CD3DFrame::Destroy() {
    // Clearing also drops the capacity to zero, so the next Append starts growing from an empty
    // vector.
    meshes_.clear();
    children_.clear();
    childMeshCount_ = childFrameCount_ = 0;
}

void CD3DFrame::RebuildLocalMatrix() {
    // Rebuilt from all four stored components, so it discards any matrix set through SetMatrix,
    // AddRotation, AddScale, AddTranslation or an animation.
    local_ = MatrixAffineTransformation(scale_, orientationCenter_, orientation_, position_);
}

void CD3DFrame::SetPosition(Vector3 position) {
    position_ = position;
    RebuildLocalMatrix();
}

void CD3DFrame::SetOrientation(Quaternion orientation) {
    orientation_ = orientation;
    RebuildLocalMatrix();
}

void CD3DFrame::SetOrientationCenter(Vector3 center) {
    orientationCenter_ = center;
    RebuildLocalMatrix();
}

void CD3DFrame::SetScale(float scale) {
    scale_ = scale;
    RebuildLocalMatrix();
}

Vector3 CD3DFrame::GetPosition() const {
    // Translation is read from the fourth row, the row-vector layout that UpdateFrames' local ×
    // parent order also uses.
    return {local_(3, 0), local_(3, 1), local_(3, 2)};
}

void CD3DFrame::UpdateFrames() {
    UpdateFrames(IdentityMatrix);
}

void CD3DFrame::UpdateFrames(const Matrix4& parent) {
    // local × parent applies this frame's transform first, then the parent's; children are updated
    // afterwards so they see the new combined matrix.
    combined_ = MatrixMultiply(local_, parent);
    // A singular combined matrix (a scale of 0) keeps the zeros: nothing sensible maps back from it.
    inverseCombined_ = MatrixInverse(combined_).value_or(Matrix4{});
    for (std::int32_t i = 0; i < childFrameCount_; ++i)
        if (children_[i])
            children_[i]->UpdateFrames(combined_);
}

void CD3DFrame::AddRotation(std::int32_t combineType, float x, float y, float z, float angle) {
    local_ = Combine(combineType, MatrixRotationAxis({x, y, z}, angle), local_);
}

void CD3DFrame::AddScale(std::int32_t combineType, float x, float y, float z) {
    local_ = Combine(combineType, MatrixScaling(x, y, z), local_);
}

void CD3DFrame::AddTranslation(std::int32_t combineType, float x, float y, float z) {
    local_ = Combine(combineType, MatrixTranslation(x, y, z), local_);
}

void CD3DFrame::SetPreRenderCallback(FrameRenderCallback callback, std::int32_t id) {
    preRender_ = std::move(callback);
    preRenderId_ = id;
}

void CD3DFrame::SetPostRenderCallback(FrameRenderCallback callback, std::int32_t id) {
    postRender_ = std::move(callback);
    postRenderId_ = id;
}

void CD3DFrame::Render(Direct3DDevice*) {
    // Meshes draw on the shared device whatever they are handed, so the frames' transforms and blend
    // states must go there too.
    Direct3DDevice* device = Device3D.get();
    // Without a shared device nothing is drawn.
    if (!device)
        return;
    // World is reset before each pass because RenderSubtree composes every frame onto whatever
    // world transform it finds.
    device->SetTransform(D3DTS_WORLD, IdentityMatrix);
    RenderSubtree(*device, true, false);
    // The translucent pass blends by source alpha; blending is switched off again once that pass
    // ends.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTransform(D3DTS_WORLD, IdentityMatrix);
    RenderSubtree(*device, false, true);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void CD3DFrame::RenderSubtree(Direct3DDevice& device, bool opaque, bool alpha) {
    // A disabled frame hides its whole subtree, children included.
    if (!Enabled)
        return;
    Matrix4 parentWorld;
    // The device's world transform acts as a stack: saved here, replaced by local × parent, then
    // restored after the children so each sibling starts from the same parent.
    device.GetTransform(D3DTS_WORLD, parentWorld);
    device.SetTransform(D3DTS_WORLD, MatrixMultiply(local_, parentWorld));
    if (preRender_)
        preRender_(preRenderId_);
    for (std::int32_t i = 0; i < childMeshCount_; ++i)
        if (meshes_[i])
            meshes_[i]->RenderEx(&device, opaque, alpha);
    for (std::int32_t i = 0; i < childFrameCount_; ++i)
        if (children_[i])
            children_[i]->RenderSubtree(device, opaque, alpha);
    device.SetTransform(D3DTS_WORLD, parentWorld);
    // The post callback runs after the parent's world transform is back in place.
    if (postRender_)
        postRender_(postRenderId_);
}

template <class Operation> void CD3DFrame::ForEachMesh(const Operation& operation) {
    for (std::int32_t i = 0; i < childMeshCount_; ++i)
        if (meshes_[i])
            operation(*meshes_[i]);
    for (std::int32_t i = 0; i < childFrameCount_; ++i)
        if (children_[i])
            children_[i]->ForEachMesh(operation);
}

void CD3DFrame::SetFVF(Direct3DDevice*, std::uint32_t fvf) {
    // The argument is ignored; each mesh gets the shared device.
    ForEachMesh([fvf](CD3DMesh& mesh) { mesh.SetFVF(Device3D.get(), fvf); });
}

void CD3DFrame::ComputeNormals() {
    ForEachMesh([](CD3DMesh& mesh) { mesh.ComputeNormals(); });
}

void CD3DFrame::FlipNormals() {
    ForEachMesh([](CD3DMesh& mesh) { mesh.FlipNormals(); });
}

void CD3DFrame::Optimize() {
    ForEachMesh([](CD3DMesh& mesh) { mesh.Optimize(); });
}

void CD3DFrame::ComputeBoundingVolumes() {
    ForEachMesh([](CD3DMesh& mesh) { mesh.ComputeBoundingVolumes(); });
}

void CD3DFrame::AttachSkinBones(const std::shared_ptr<CD3DFrame>& root) {
    ForEachMesh([&root](CD3DMesh& mesh) { mesh.BindBoneFrames(root); });
}

// Unlike RenderSubtree, this walk neither checks Enabled nor sets the world transform; the
// callbacks wrap each frame's meshes and children.
void CD3DFrame::RenderSkinned() {
    if (preRender_)
        preRender_(preRenderId_);
    for (std::int32_t i = 0; i < childMeshCount_; ++i)
        if (meshes_[i])
            meshes_[i]->RenderSkin();
    for (std::int32_t i = 0; i < childFrameCount_; ++i)
        if (children_[i])
            children_[i]->RenderSkinned();
    if (postRender_)
        postRender_(postRenderId_);
}

} // namespace morvane
