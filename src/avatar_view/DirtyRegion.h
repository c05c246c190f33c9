#pragma once
// Where on the back buffer some frames of a scene can draw: the rectangle holding the screen image of
// their meshes' bounding boxes. A change confined to those frames (a new mouth or pose) is redrawn there
// alone; every pixel outside it is the same before and after.

#include "device/D3DMath.h"

#include <QRect>

#include <optional>
#include <unordered_map>
#include <vector>

namespace morvane {

class CD3DFrame;
class CD3DMesh;

// The mesh-space box of each mesh, worked out once: a mesh's vertices do not move after loading.
class MeshBoxCache {
public:
    struct Extent {
        enum class Kind { Empty, Box, Unbounded } kind = Kind::Empty;
        Vector3 minimum, maximum;
    };
    const Extent& Of(const CD3DMesh& mesh);
    void Clear() { extents_.clear(); }

private:
    std::unordered_map<const CD3DMesh*, Extent> extents_;
};

// Pixels added on every side of the projected boxes. A pixel is drawn when its centre is inside a
// triangle, so the box rounded outwards already holds every such pixel; the margin covers the rasteriser's
// snapping of vertices to its sub-pixel grid and the rounding of our own arithmetic, with room to spare.
inline constexpr int DirtyRegionMarginPixels = 2;

// The rectangle (pixels, top row 0, inside the viewport) that the meshes of the chosen frames and their
// subtrees cover when the scene under root is drawn with viewProjection into the viewport, as the frames'
// Render walks it (each frame's matrix applied before its parent's). Empty when they hold no geometry;
// none when some of it cannot be bounded on screen (a skinned mesh, a vertex at or behind the eye).
std::optional<QRect> ScreenRectOfFrames(const CD3DFrame& root, const std::vector<const CD3DFrame*>& chosen,
                                        const Matrix4& viewProjection, const Viewport& viewport,
                                        MeshBoxCache& boxes);

} // namespace morvane
