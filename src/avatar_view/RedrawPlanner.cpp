/*
 * Decides for each frame whether to draw nothing, a region or the whole picture. Next snapshots
 * every frame's matrix and enabled flag, the device's picture state, the clear colour and the rig
 * generation, plus one bit per enabled mouth frame. If that scene snapshot equals the one last
 * presented, only mouth bits differ. The frames whose bit changed are then bounded with
 * ScreenRectOfFrames. Next keeps its snapshot as planned_, Presented promotes it, and Forget drops
 * both, so the next plan is Whole.
 */
#include "avatar_view/RedrawPlanner.h"

#include "device/Direct3DDevice.h"
#include "scene/CD3DFrame.h"

#include <algorithm>

namespace morvane {

namespace {

void Collect(const CD3DFrame& frame, const RedrawPlanner::MouthFrameArray& mouths,
             std::vector<Matrix4>& matrices, std::vector<bool>& enabled) {
    // The matrices are taken in pre-order, the same order as the enabled flags.
    matrices.push_back(frame.GetMatrix());
    const bool isMouth = std::any_of(mouths.begin(), mouths.end(),
                                     [&](const std::shared_ptr<CD3DFrame>& m) { return m.get() == &frame; });
    // A mouth frame is always recorded as enabled, so flipping its own flag leaves the scene
    // snapshot equal and only the mouth bitmask shows the change.
    enabled.push_back(isMouth || frame.Enabled);
    for (std::int32_t i = 0; i < frame.GetChildFrameCount(); ++i)
        if (const auto child = frame.GetChildFrame(i))
            Collect(*child, mouths, matrices, enabled);
}

} // namespace

RedrawPlanner::Plan RedrawPlanner::Next(const Direct3DDevice& device, const CD3DFrame& sceneRoot,
                                        std::uint64_t rigGeneration, std::uint32_t clearColour,
                                        const MouthFrameArray& mouths) {
    Frame frame;
    frame.scene.rigGeneration = rigGeneration;
    frame.scene.clearColour = clearColour;
    Collect(sceneRoot, mouths, frame.scene.frameMatrices, frame.scene.frameEnabled);
    frame.scene.device = device.CurrentPictureState();
    // MouthFrameCount (28) fits in the 32-bit mask.
    for (int i = 0; i < MouthFrameCount; ++i)
        if (mouths[i] && mouths[i]->Enabled)
            frame.mouths |= 1u << i;

    // The box cache is keyed by mesh address. After a rebuild those addresses may belong to new
    // meshes, so it is emptied.
    if (boxesRigGeneration_ != rigGeneration) {
        boxes_.Clear(); // the meshes it knew have gone with the old rig
        boxesRigGeneration_ = rigGeneration;
    }
    Plan plan;
    if (presented_ && presented_->scene == frame.scene) {
        // XOR marks both the mouth that went and the one that came. For example, presented 0b01
        // and now 0b10 give 0b11, so both frames are bounded.
        const std::uint32_t changed = presented_->mouths ^ frame.mouths;
        std::vector<const CD3DFrame*> changedFrames;
        for (int i = 0; i < MouthFrameCount; ++i)
            if (changed & (1u << i) && mouths[i])
                changedFrames.push_back(mouths[i].get());
        const PictureState& state = frame.scene.device;
        const std::optional<QRect> region = ScreenRectOfFrames(
            sceneRoot, changedFrames, MatrixMultiply(state.view, state.projection), state.viewport, boxes_);
        // None leaves plan.extent at its default, Whole.
        if (region && region->isEmpty()) {
            plan.extent = Extent::Nothing;
        } else if (region) {
            plan.extent = Extent::Region;
            plan.region = *region;
        }
    }
    // Each call replaces planned_, so only the most recent plan can become the presented one.
    planned_ = std::move(frame);
    return plan;
}

void RedrawPlanner::Presented() {
    // Without a new Next in between, a second call keeps the earlier presented frame.
    if (planned_)
        presented_ = std::move(planned_);
    planned_.reset();
}

void RedrawPlanner::Forget() {
    presented_.reset();
    planned_.reset();
}

} // namespace morvane
