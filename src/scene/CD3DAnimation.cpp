#include "scene/CD3DAnimation.h"

#include "scene/CD3DFrame.h"
#include "scene/SceneError.h"

#include <cmath>
#include <optional>

namespace morvane {

namespace {

constexpr std::int32_t AnimationListGrowth = 10;

// The time within the loop of a key list whose last key is at lastTime. Times come from files and
// callers: NaN, infinities and times past any integer range pass through unlooped (no key is later than
// them, or every key is), and nothing here converts a float that an integer cannot hold.
float LocalTime(float time, std::int32_t lastTime) {
    if (lastTime == 0 || !std::isfinite(time) || time <= static_cast<float>(lastTime))
        return time;
    // Rounding halves to the even neighbour, as the keys' integer arithmetic does.
    const double rounded = std::nearbyint(static_cast<double>(time));
    constexpr double IntegerReach = 4611686018427387904.0; // 2^62, well inside std::int64_t
    double loops;
    if (std::fabs(rounded) < IntegerReach)
        loops = static_cast<double>(static_cast<std::int64_t>(rounded) / lastTime);
    else
        loops = std::trunc(rounded / lastTime);
    return static_cast<float>(static_cast<double>(time) - loops * lastTime);
}

struct KeyPair {
    std::size_t previous, next;
    float blend;
};

// Key times are compared and subtracted as doubles: two 32-bit times from a file may lie further apart
// than a 32-bit integer reaches, and unsorted keys give negative spans.
template <class Key> std::optional<KeyPair> FindKeyPair(const std::vector<Key>& keys, float time) {
    for (std::size_t j = 0; j < keys.size(); ++j) {
        if (static_cast<float>(keys[j].time) > time) {
            const std::size_t previous = j >= 1 ? j - 1 : j;
            const double start = keys[previous].time;
            const double span = static_cast<double>(keys[j].time) - start;
            const float blend = span == 0 ? 1.0f : static_cast<float>((time - start) / span);
            return KeyPair{previous, j, blend};
        }
    }
    return std::nullopt;
}

template <class Key> std::optional<KeyPair> PairAt(const std::vector<Key>& keys, float time) {
    if (keys.empty())
        return std::nullopt;
    return FindKeyPair(keys, LocalTime(time, keys.back().time));
}

} // namespace

void CD3DAnimation::AddChild(std::shared_ptr<CD3DAnimation> child) {
    if (!child)
        return;
    if (childCount_ >= static_cast<std::int32_t>(children_.size()))
        children_.resize(children_.size() + AnimationListGrowth);
    children_[childCount_++] = std::move(child);
}

std::shared_ptr<CD3DAnimation> CD3DAnimation::GetChild(std::int32_t index) const {
    if (index < 0 || index >= childCount_)
        throw SceneError("CD3DAnimation::GetChild: index " + std::to_string(index) + " outside 0.." +
                         std::to_string(childCount_ - 1));
    return children_[index];
}

void CD3DAnimation::SetFrame(std::shared_ptr<CD3DFrame> frame) {
    frame_ = std::move(frame);
    frameName_ = frame_ ? frame_->ObjectName : std::string();
}

void CD3DAnimation::AddRotateKey(std::int32_t time, Quaternion value) {
    rotateKeys_.push_back({time, 4, value});
}
void CD3DAnimation::AddScaleKey(std::int32_t time, Vector3 value) {
    scaleKeys_.push_back({time, 3, value});
}
void CD3DAnimation::AddPositionKey(std::int32_t time, Vector3 value) {
    positionKeys_.push_back({time, 3, value});
}

void CD3DAnimation::SetTime(float time) {
    for (std::int32_t i = 0; i < childCount_; ++i)
        children_[i]->SetTime(time);
    if (!frame_)
        return;

    Vector3 scale{1, 1, 1};
    Quaternion rotation = QuaternionIdentity();
    Vector3 position{0, 0, 0};

    if (!matrixKeys_.empty()) {
        const auto n = static_cast<std::int32_t>(matrixKeys_.size());
        const float local = LocalTime(time, matrixKeys_.back().time);
        // Each key's matrix holds for the times just below its own key time. Every call searches from the
        // first key: resuming from the key found last would keep a stale matrix once time moves past it.
        for (std::int32_t j = 0; j < n; ++j) {
            if (static_cast<float>(matrixKeys_[j].time) > local) {
                frame_->SetMatrix(matrixKeys_[j].value);
                return;
            }
        }
    }
    if (auto pair = PairAt(positionKeys_, time))
        position =
            Vec3Lerp(positionKeys_[pair->previous].value, positionKeys_[pair->next].value, pair->blend);
    if (auto pair = PairAt(scaleKeys_, time))
        scale = Vec3Lerp(scaleKeys_[pair->previous].value, scaleKeys_[pair->next].value, pair->blend);
    if (auto pair = PairAt(rotateKeys_, time))
        rotation =
            QuaternionSlerp(rotateKeys_[pair->previous].value, rotateKeys_[pair->next].value, pair->blend);

    const Matrix4 matrix = MatrixMultiply(
        MatrixMultiply(MatrixScaling(scale.x, scale.y, scale.z), MatrixRotationQuaternion(rotation)),
        MatrixTranslation(position.x, position.y, position.z));
    frame_->SetMatrix(matrix);
}

} // namespace morvane
