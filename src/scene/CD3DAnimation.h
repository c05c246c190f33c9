#pragma once
// Keyframe animation of one target frame's local matrix: rotation, scale and position keys blended
// between neighbours, or matrix keys applied step by step. Animations form a tree; SetTime on the root
// drives every descendant before its own frame.

#include "device/D3DMath.h"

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

struct RotateKey {
    std::int32_t time = 0;
    std::int32_t valueCount = 4;
    Quaternion value;
};

struct VectorKey {
    std::int32_t time = 0;
    std::int32_t valueCount = 3;
    Vector3 value;
};

struct MatrixKey {
    std::int32_t time = 0;
    std::int32_t valueCount = 16;
    Matrix4 value;
};

// Key types of an animation key object.
enum AnimationKeyType : std::int32_t {
    RotationKeys = 0,
    ScaleKeys = 1,
    PositionKeys = 2,
    MatrixKeys = 4,
};

class CD3DAnimation {
public:
    std::string ObjectName;

    // An empty child is ignored.
    void AddChild(std::shared_ptr<CD3DAnimation> child);
    std::int32_t GetChildCount() const { return childCount_; }
    std::shared_ptr<CD3DAnimation> GetChild(std::int32_t index) const;

    void SetFrame(std::shared_ptr<CD3DFrame> frame);
    std::shared_ptr<CD3DFrame> GetFrame() const { return frame_; }
    const std::string& FrameName() const { return frameName_; }

    void AddRotateKey(std::int32_t time, Quaternion value);
    void AddScaleKey(std::int32_t time, Vector3 value);
    void AddPositionKey(std::int32_t time, Vector3 value);
    const std::vector<RotateKey>& RotationKeyList() const { return rotateKeys_; }
    const std::vector<VectorKey>& ScaleKeyList() const { return scaleKeys_; }
    const std::vector<VectorKey>& PositionKeyList() const { return positionKeys_; }
    const std::vector<MatrixKey>& MatrixKeyList() const { return matrixKeys_; }

    // Poses the target frames of this animation and its descendants for the time (in key units).
    void SetTime(float time);

    // Reading from an .x file: an animation set into this receiver, one animation into this animation.
    // Errors of single steps are skipped.
    void LoadAnimationSet(Direct3DDevice* device, xfile::XFileDataObject& set,
                          const std::shared_ptr<CD3DFrame>& frame);
    void LoadAnimation(Direct3DDevice* device, xfile::XFileDataObject& animation,
                       const std::shared_ptr<CD3DFrame>& frame);

private:
    void LoadKeys(const xfile::XFileDataObject& keys);

    std::vector<RotateKey> rotateKeys_;
    std::vector<VectorKey> scaleKeys_;
    std::vector<VectorKey> positionKeys_;
    std::vector<MatrixKey> matrixKeys_;
    std::string frameName_;
    std::shared_ptr<CD3DFrame> frame_;
    std::vector<std::shared_ptr<CD3DAnimation>> children_; // sized to the capacity
    std::int32_t childCount_ = 0;
};

} // namespace morvane
