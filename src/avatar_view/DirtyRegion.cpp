/*
 * Projects the bounding boxes of the meshes under some frames onto the viewport and returns the
 * pixel rectangle they cover. ScreenRectOfFrames runs one Bounds walk from the root with the
 * identity matrix. Walk builds each frame's world matrix, and once a frame is chosen, its whole
 * subtree counts too. AddMesh gets each mesh's box from MeshBoxCache, which works it out once per
 * mesh address, and widens a normalised-device-coordinate extent by the box's eight projected
 * corners. Any mesh or corner that cannot be placed on screen makes the whole answer none.
 */
#include "avatar_view/DirtyRegion.h"

#include "scene/CD3DFrame.h"
#include "scene/CD3DMesh.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace morvane {

namespace {

// Clip-space w of a point on the near plane is the near distance (1 here); a corner this close to the eye,
// or behind it, has no usable screen position.
constexpr float SmallestW = 1e-4f;

// Collects the screen extent of the chosen meshes during one walk. Once unbounded is set it is
// never cleared, and it outweighs every corner collected.
class Bounds {
public:
    Bounds(const std::vector<const CD3DFrame*>& chosen, const Matrix4& viewProjection, MeshBoxCache& boxes)
        : chosen_(chosen), viewProjection_(viewProjection), boxes_(boxes) {}

    void Walk(const CD3DFrame& frame, const Matrix4& parentWorld, bool chosenAbove) {
        // The transforms multiply row vectors, so the frame's own matrix goes first and its
        // parent's world after it, which is the order Render uses.
        const Matrix4 world = MatrixMultiply(frame.GetMatrix(), parentWorld);
        // Chosen is passed down to the children, so the descendants of a listed frame count
        // without being listed. Listing a frame twice changes nothing.
        const bool chosen = chosenAbove || std::find(chosen_.begin(), chosen_.end(), &frame) != chosen_.end();
        if (chosen)
            for (std::int32_t i = 0; i < frame.GetChildMeshCount(); ++i)
                if (const auto mesh = frame.GetChildMesh(i))
                    AddMesh(*mesh, world);
        for (std::int32_t i = 0; i < frame.GetChildFrameCount(); ++i)
            if (const auto child = frame.GetChildFrame(i))
                Walk(*child, world, chosen);
    }

    bool unbounded = false;
    bool any = false;
    // The minima start at the largest float and the maxima at the lowest, so the first corner sets
    // all four.
    float minX = std::numeric_limits<float>::max(), minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest(), maxY = std::numeric_limits<float>::lowest();

private:
    void AddMesh(const CD3DMesh& mesh, const Matrix4& world) {
        const MeshBoxCache::Extent& extent = boxes_.Of(mesh);
        if (extent.kind == MeshBoxCache::Extent::Kind::Empty)
            return;
        if (extent.kind == MeshBoxCache::Extent::Kind::Unbounded) {
            unbounded = true;
            return;
        }
        // World and view-projection are combined once per mesh, not once per corner.
        const Matrix4 m = MatrixMultiply(world, viewProjection_);
        // Bits 0, 1 and 2 of the corner number pick maximum or minimum for x, y and z. For
        // example, corner 5 (binary 101) is (max x, min y, max z).
        for (int corner = 0; corner < 8; ++corner) {
            const float x = corner & 1 ? extent.maximum.x : extent.minimum.x;
            const float y = corner & 2 ? extent.maximum.y : extent.minimum.y;
            const float z = corner & 4 ? extent.maximum.z : extent.minimum.z;
            // Only x, y and w of the row vector times m are needed, because depth does not decide
            // the screen position.
            const float cx = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
            const float cy = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
            const float cw = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
            // Written as !(cw > SmallestW) so a NaN w also fails. Corners already added stay in
            // the extent, but unbounded makes the caller discard it.
            if (!(cw > SmallestW) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cw)) {
                unbounded = true;
                return;
            }
            // Dividing by w gives normalised device coordinates, where -1 to 1 spans the viewport.
            minX = std::min(minX, cx / cw);
            maxX = std::max(maxX, cx / cw);
            minY = std::min(minY, cy / cw);
            maxY = std::max(maxY, cy / cw);
            any = true;
        }
    }

    const std::vector<const CD3DFrame*>& chosen_;
    const Matrix4& viewProjection_;
    MeshBoxCache& boxes_;
};

} // namespace

// Entries are keyed by mesh address. Element references in an unordered_map survive later inserts,
// so a returned reference holds until Clear. A mesh with no vertex buffer or no vertices stays
// Empty.
const MeshBoxCache::Extent& MeshBoxCache::Of(const CD3DMesh& mesh) {
    if (const auto found = extents_.find(&mesh); found != extents_.end())
        return found->second;
    Extent extent;
    if (mesh.bSkinned) {
        // Its vertices follow the bones: the loaded positions say nothing of where it is drawn.
        extent.kind = Extent::Kind::Unbounded;
    } else if (mesh.mesh && mesh.mesh->GetNumVertices() > 0) {
        try {
            mesh.GetLocalBox(extent.minimum, extent.maximum);
            extent.kind = Extent::Kind::Box;
        } catch (const std::exception&) {
            extent.kind = Extent::Kind::Unbounded; // positions that are not numbers
        }
    }
    return extents_.emplace(&mesh, extent).first->second;
}

std::optional<QRect> ScreenRectOfFrames(const CD3DFrame& root, const std::vector<const CD3DFrame*>& chosen,
                                        const Matrix4& viewProjection, const Viewport& viewport,
                                        MeshBoxCache& boxes) {
    // The walk starts with no chosen frame above the root, so only the listed frames and their
    // subtrees add meshes.
    Bounds bounds(chosen, viewProjection, boxes);
    bounds.Walk(root, MatrixIdentity(), false);
    // None wins over empty. One unbounded mesh makes any box found elsewhere useless.
    if (bounds.unbounded)
        return std::nullopt;
    if (!bounds.any)
        return QRect();
    // Normalised device coordinates to pixels, y running down from the viewport's top row.
    const auto toX = [&](float ndc) { return viewport.x + (1 + ndc) * 0.5f * viewport.width; };
    // The sign is flipped because NDC y runs up, so maxY gives the top row.
    const auto toY = [&](float ndc) { return viewport.y + (1 - ndc) * 0.5f * viewport.height; };
    // Far outside the viewport (a box that reaches towards the eye) the floats are clamped before rounding.
    const auto clampToInt = [](float v) { return static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f)); };
    // Each edge is rounded outwards and then widened by the margin. For example, a left edge at
    // 100.3 pixels floors to 100 and becomes 98.
    const int left = clampToInt(std::floor(toX(bounds.minX))) - DirtyRegionMarginPixels;
    const int right = clampToInt(std::ceil(toX(bounds.maxX))) + DirtyRegionMarginPixels;
    const int top = clampToInt(std::floor(toY(bounds.maxY))) - DirtyRegionMarginPixels;
    const int bottom = clampToInt(std::ceil(toY(bounds.minY))) + DirtyRegionMarginPixels;
    // QRect's two-point form includes both corners, so subtracting 1 makes right and bottom
    // exclusive. For example, left 98 and right 203 give width 105.
    const QRect covered(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // A box lying wholly outside the viewport gives an empty rectangle here, which callers treat
    // as nothing to draw.
    return covered.intersected(QRect(viewport.x, viewport.y, viewport.width, viewport.height));
}

} // namespace morvane
