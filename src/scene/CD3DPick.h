#pragma once
// Which meshes of a frame tree a ray crosses: a world-space ray, or the ray under a point of the
// viewport. One record per mesh hit (its nearest hit), with the frame and mesh, in walk order.

#include "device/D3DMath.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

class CD3DFrame;
class CD3DMesh;

struct PickRecord {
    std::int32_t hit = 1;
    std::int32_t faceIndex = 0;
    float u = 0, v = 0;
    float dist = 0; // along the ray: hit = origin + dist x direction, in the frame's space
};

class CD3DPick {
public:
    bool ViewportPick(const std::shared_ptr<CD3DFrame>& frame, float x, float y);
    bool ViewportPickEx(const std::shared_ptr<CD3DFrame>& frame, const Viewport& viewport,
                        const Matrix4& projection, const Matrix4& view, const Matrix4& world, float x,
                        float y);
    bool RayPick(const std::shared_ptr<CD3DFrame>& frame, Vector3 origin, Vector3 direction);
    bool RayPickEx(const std::shared_ptr<CD3DFrame>& frame, const Matrix4& world, Vector3 origin,
                   Vector3 direction);

    std::int32_t GetCount() const { return count_; }
    std::int32_t GetCapacity() const { return static_cast<std::int32_t>(records_.size()); }
    // Index errors raise SceneError.
    void GetRecord(std::int32_t index, float& u, float& v, float& dist, std::int32_t& faceIndex) const;
    std::shared_ptr<CD3DFrame> GetFrame(std::int32_t index) const;
    std::shared_ptr<CD3DMesh> GetMesh(std::int32_t index) const;
    // -1 when there is no record; the first of equal ones.
    std::int32_t FindNearest() const;
    std::int32_t FindFurthest() const;
    void Destroy();

private:
    bool PickMeshes(const std::shared_ptr<CD3DFrame>& frame, Vector3 origin, Vector3 direction);
    void Append(const std::shared_ptr<CD3DFrame>& frame, const std::shared_ptr<CD3DMesh>& mesh,
                const PickRecord& record);
    void CheckIndex(std::int32_t index, const char* operation) const;

    std::vector<PickRecord> records_;
    std::vector<std::shared_ptr<CD3DFrame>> frames_;
    std::vector<std::shared_ptr<CD3DMesh>> meshes_;
    std::int32_t count_ = 0;
};

} // namespace morvane
