#pragma once
// How much of the next frame must be drawn. The view draws on demand and a mouth change asks for two
// frames, the first of which shows what is already on screen; on a software rasteriser a whole frame is
// mostly the filling of pixels that did not change. So a frame that would equal the picture last presented
// is not drawn at all, and one that differs from it only in which mouth and pose frames are enabled is
// drawn only inside the rectangle those frames (the ones shown before and the ones shown now) can cover.
// Anything else (the camera, the lights, the size, the avatar's turn, a rebuild, a new back buffer) draws
// the whole frame.

#include "avatar_view/DirtyRegion.h"
#include "avatar_view/RigTable.h"
#include "device/PictureState.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

class CD3DFrame;
class Direct3DDevice;

class RedrawPlanner {
public:
    enum class Extent { Nothing, Region, Whole };
    struct Plan {
        Extent extent = Extent::Whole;
        QRect region; // for Extent::Region, pixels of the back buffer, top row 0
    };
    using MouthFrameArray = std::array<std::shared_ptr<CD3DFrame>, MouthFrameCount>;

    // The plan for drawing the scene now, with the mouth frames' enabled flags as they are. rigGeneration
    // changes with every rebuild of the rig.
    Plan Next(const Direct3DDevice& device, const CD3DFrame& sceneRoot, std::uint64_t rigGeneration,
              std::uint32_t clearColour, const MouthFrameArray& mouths);
    // The frame last planned has been drawn as planned and presented.
    void Presented();
    // What is on screen is no longer known to be the last frame (the window was hidden or covered): the
    // next frame is drawn whole.
    void Forget();

private:
    // Everything but the mouth frames' flags that decides the picture.
    struct SceneState {
        std::uint64_t rigGeneration = 0;
        std::uint32_t clearColour = 0;
        std::vector<Matrix4> frameMatrices; // every frame of the scene, in drawing order
        std::vector<bool> frameEnabled;     // the same frames; the mouth frames' own flags are left out
        PictureState device;
        friend bool operator==(const SceneState&, const SceneState&) = default;
    };
    struct Frame {
        SceneState scene;
        std::uint32_t mouths = 0; // bit i: mouth frame i is enabled
    };

    std::optional<Frame> presented_;
    std::optional<Frame> planned_;
    MeshBoxCache boxes_;
    std::uint64_t boxesRigGeneration_ = 0;
};

} // namespace morvane
