/*
 * Walks a frame tree and tests each mesh against a ray, collecting one record per hit mesh. The
 * records are kept in three parallel arrays, records_, frames_ and meshes_, of which the first
 * count_ entries are valid. ViewportPick and RayPick clear earlier results and read their matrices
 * from Device3D. The Ex variants recurse, carrying the world matrix down the tree, and append
 * results without clearing. The ray is moved into each frame's own space, so hit distances are
 * measured there.
 */
#include "scene/CD3DPick.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"
#include "scene/SceneError.h"
#include "scene/mesh/MeshIntersect.h"

namespace morvane {

namespace {
// The arrays grow ten entries at a time; example: the 11th hit grows the capacity from 10 to 20.
constexpr std::int32_t PickListGrowth = 10;
}

bool CD3DPick::ViewportPick(const std::shared_ptr<CD3DFrame>& frame, float x, float y) {
    Destroy();
    if (!Device3D)
        return false;
    Matrix4 view, projection;
    Device3D->GetTransform(d3d::D3DTS_VIEW, view);
    Device3D->GetTransform(d3d::D3DTS_PROJECTION, projection);
    // World is the identity here, unlike RayPick, which starts from the device's world transform.
    return ViewportPickEx(frame, Device3D->GetViewport(), projection, view, IdentityMatrix, x, y);
}

bool CD3DPick::ViewportPickEx(const std::shared_ptr<CD3DFrame>& frame, const Viewport& viewport,
                              const Matrix4& projection, const Matrix4& view, const Matrix4& world, float x,
                              float y) {
    // Returning before the child loop means a disabled frame hides its whole subtree.
    if (!frame || !frame->Enabled)
        return false;
    const Matrix4 frameWorld = MatrixMultiply(frame->GetMatrix(), world);
    // Unprojecting at depths 0 and 1 gives the near and far points in the frame's space. Their
    // difference is left unnormalized, so a hit between the near and far planes has a dist between
    // 0 and 1.
    const Vector3 nearPoint = Vec3Unproject({x, y, 0}, viewport, projection, view, frameWorld);
    const Vector3 farPoint = Vec3Unproject({x, y, 1}, viewport, projection, view, frameWorld);
    bool result = PickMeshes(frame, nearPoint, Vec3Subtract(farPoint, nearPoint));
    for (std::int32_t i = 0; i < frame->GetChildFrameCount(); ++i)
        result =
            ViewportPickEx(frame->GetChildFrame(i), viewport, projection, view, frameWorld, x, y) || result;
    return result;
}

bool CD3DPick::RayPick(const std::shared_ptr<CD3DFrame>& frame, Vector3 origin, Vector3 direction) {
    Destroy();
    Matrix4 world = MatrixIdentity();
    if (Device3D)
        Device3D->GetTransform(d3d::D3DTS_WORLD, world);
    return RayPickEx(frame, world, origin, direction);
}

bool CD3DPick::RayPickEx(const std::shared_ptr<CD3DFrame>& frame, const Matrix4& world, Vector3 origin,
                         Vector3 direction) {
    if (!frame)
        return false;
    const Matrix4 frameWorld = MatrixMultiply(frame->GetMatrix(), world);
    // A frame matrix that cannot be inverted falls back to a default-constructed matrix instead of
    // failing the pick.
    const Matrix4 inverse = MatrixInverse(frameWorld).value_or(Matrix4{});
    bool result =
        PickMeshes(frame, Vec3TransformCoord(origin, inverse), Vec3TransformNormal(direction, inverse));
    for (std::int32_t i = 0; i < frame->GetChildFrameCount(); ++i)
        result = RayPickEx(frame->GetChildFrame(i), frameWorld, origin, direction) || result;
    return result;
}

bool CD3DPick::PickMeshes(const std::shared_ptr<CD3DFrame>& frame, Vector3 origin, Vector3 direction) {
    bool result = false;
    for (std::int32_t i = 0; i < frame->GetChildMeshCount(); ++i) {
        const std::shared_ptr<CD3DMesh> mesh = frame->GetChildMesh(i);
        if (mesh && mesh->mesh) {
            auto intersection = morvane::mesh::Intersect(mesh->mesh->Data(), origin, direction);
            // Only the nearest hit of each mesh is kept, and an intersection that reports an error
            // adds no record.
            if (intersection && intersection->hit) {
                const morvane::mesh::RayHit& hit = intersection->nearest;
                Append(frame, mesh,
                       PickRecord{1, static_cast<std::int32_t>(hit.faceIndex), hit.u, hit.v, hit.distance});
            }
        }
        result = true;
    }
    return result;
}

void CD3DPick::Append(const std::shared_ptr<CD3DFrame>& frame, const std::shared_ptr<CD3DMesh>& mesh,
                      const PickRecord& record) {
    // All three arrays grow together, so a single index stays aligned across record, frame and
    // mesh.
    if (count_ >= static_cast<std::int32_t>(records_.size())) {
        const std::size_t capacity = records_.size() + PickListGrowth;
        records_.resize(capacity);
        frames_.resize(capacity);
        meshes_.resize(capacity);
    }
    records_[count_] = record;
    frames_[count_] = frame;
    meshes_[count_] = mesh;
    ++count_;
}

void CD3DPick::CheckIndex(std::int32_t index, const char* operation) const {
    // Indices are checked against count_, not the capacity.
    if (index < 0 || index >= count_)
        throw SceneError(std::string("CD3DPick::") + operation + ": record " + std::to_string(index) +
                         " of " + std::to_string(count_));
}

void CD3DPick::GetRecord(std::int32_t index, float& u, float& v, float& dist, std::int32_t& faceIndex) const {
    CheckIndex(index, "GetRecord");
    u = records_[index].u;
    v = records_[index].v;
    dist = records_[index].dist;
    faceIndex = records_[index].faceIndex;
}

std::shared_ptr<CD3DFrame> CD3DPick::GetFrame(std::int32_t index) const {
    CheckIndex(index, "GetFrame");
    return frames_[index];
}

std::shared_ptr<CD3DMesh> CD3DPick::GetMesh(std::int32_t index) const {
    CheckIndex(index, "GetMesh");
    return meshes_[index];
}

std::int32_t CD3DPick::FindNearest() const {
    std::int32_t best = -1;
    float bestDistance = 1e38f;
    // The strict comparison keeps the first of equal distances. Example: for dists {2, 1, 1} the
    // result is 1.
    for (std::int32_t i = 0; i < count_; ++i)
        if (records_[i].dist < bestDistance) {
            bestDistance = records_[i].dist;
            best = i;
        }
    return best;
}

std::int32_t CD3DPick::FindFurthest() const {
    std::int32_t best = -1;
    float bestDistance = -1e38f;
    for (std::int32_t i = 0; i < count_; ++i)
        if (records_[i].dist > bestDistance) {
            bestDistance = records_[i].dist;
            best = i;
        }
    return best;
}

void CD3DPick::Destroy() {
    // Clearing the arrays also drops the capacity reported by GetCapacity back to 0.
    records_.clear();
    frames_.clear();
    meshes_.clear();
    count_ = 0;
}

} // namespace morvane
