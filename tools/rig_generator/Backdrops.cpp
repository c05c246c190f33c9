#include "Backdrops.h"

#include "Detail.h"
#include "Head.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace morvane::rig {

namespace {

// The view scales the backdrop's frame by two about the avatar's origin; authoring happens in view space
// (screen centre at the origin, as for the head) and this maps a view-space point into the file.
Vector3 ToBackdropFile(Vector3 view) {
    return (view + ViewOffset) * 0.5f;
}

void MapToFile(MeshPart& part) {
    for (Vector3& p : part.positions)
        p = ToBackdropFile(p);
}

// Far enough behind the head (its back is at about z = 3) and large enough to fill a wide view from
// the camera's farthest start position.
constexpr float WallZ = 10.0f;
constexpr float HalfWidth = 34.0f;
constexpr float HalfHeight = 16.0f;

RgbColor MixColor(RgbColor a, RgbColor b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

using ColourField = std::function<RgbColor(float x, float y)>;

float ColourDistance(RgbColor a, RgbColor b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// Positions along one axis of a wall, from `from` to `to`, spaced so that straight interpolation
// between neighbours stays within the tolerance of a field whose largest second derivative across the
// wall at a position is `bend(position)`: dense where the colours bend, sparse where they run straight.
std::vector<float> GridLines(float from, float to, const std::function<float(float)>& bend) {
    constexpr int Probes = 8;
    constexpr float Shrink = 0.85f;
    std::vector<float> lines{from};
    for (float at = from; at < to;) {
        float step = detail::BackdropLargestStep;
        while (step > detail::BackdropSmallestStep) {
            float most = 0;
            for (int k = 0; k <= Probes; ++k)
                most = std::max(most, bend(std::min(to, at + step * k / Probes)));
            // Straight interpolation over a step h misses a curve by at most h^2/8 times its bend.
            if (step * step * most / 8 <= detail::BackdropColourTolerance)
                break;
            step *= Shrink;
        }
        at = std::min(to, at + step);
        lines.push_back(at);
    }
    return lines;
}

// A flat wall at depth z facing the viewer, its vertex colours taken from a field: grid lines where
// the colours bend, and each cell split along the diagonal whose midpoint colour is nearer the field's.
// Gouraud shading then draws the field with few triangles.
MeshPart ColourWall(const std::string& name, const Material& material, float z, const ColourField& field) {
    MeshPart part;
    part.name = name;
    const std::uint32_t m = part.AddMaterial(material);
    constexpr float Probe = 0.05f, Sample = 0.5f;
    auto bendAlong = [&](bool alongX) {
        return [&, alongX](float at) {
            float most = 0;
            const float span = alongX ? HalfHeight : HalfWidth;
            for (float across = -span; across <= span; across += Sample) {
                auto f = [&](float t) { return alongX ? field(t, across) : field(across, t); };
                const RgbColor a = f(at - Probe), b = f(at), c = f(at + Probe);
                most = std::max({most, std::fabs(a.r - 2 * b.r + c.r), std::fabs(a.g - 2 * b.g + c.g),
                                 std::fabs(a.b - 2 * b.b + c.b)});
            }
            return most / (Probe * Probe);
        };
    };
    const std::vector<float> xs = GridLines(-HalfWidth, HalfWidth, bendAlong(true));
    const std::vector<float> ys = GridLines(-HalfHeight, HalfHeight, bendAlong(false));
    const int columns = static_cast<int>(xs.size()), rows = static_cast<int>(ys.size());
    const Lattice grid = AddLatticeVertices(part, rows, columns, false, [&](int r, int c) {
        return Vector3{xs[c], ys[r], z};
    });
    part.colors.resize(part.positions.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t v = grid.at(r, c);
            part.colors[v] = field(xs[c], ys[r]);
            part.normals[v] = {0, 0, -1};
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // Corners in the order the lattice faces the viewer: up the left side, then the right.
            const std::uint32_t a = grid.at(r, c), b = grid.at(r + 1, c), cc = grid.at(r + 1, c + 1),
                                d = grid.at(r, c + 1);
            const RgbColor centre = field(0.5f * (xs[c] + xs[c + 1]), 0.5f * (ys[r] + ys[r + 1]));
            const RgbColor alongAC = MixColor(part.colors[a], part.colors[cc], 0.5f);
            const RgbColor alongBD = MixColor(part.colors[b], part.colors[d], 0.5f);
            if (ColourDistance(alongAC, centre) <= ColourDistance(alongBD, centre)) {
                part.AddTriangle(a, b, cc, m);
                part.AddTriangle(a, cc, d, m);
            } else {
                part.AddTriangle(a, b, d, m);
                part.AddTriangle(b, cc, d, m);
            }
        }
    return part;
}

} // namespace

// A studio panel: one flat wall whose vertex colours make a soft pool of light behind the head that
// falls off into a cool blue at the edges, with a faint horizon band low down.
MeshPart BuildStudioBackdrop() {
    // Lit colour = emissive + vertex colour x 0.577 for a wall facing the viewer; the material's own
    // diffuse (which also becomes its ambient) is black so the vertex colours alone shape the gradient.
    const Material panel{"Panel", {0, 0, 0}, 0, {}, {0.16f, 0.18f, 0.22f}};
    const RgbColor glow{1.0f, 0.98f, 0.95f}, mid{0.62f, 0.7f, 0.82f}, edge{0.2f, 0.27f, 0.42f};
    MeshPart part = ColourWall("StudioPanel", panel, WallZ, [&](float x, float y) {
        const float dx = x / 13.0f, dy = (y - 1.5f) / 9.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        RgbColor c = MixColor(glow, mid, Smoothstep(0.0f, 0.75f, r));
        c = MixColor(c, edge, Smoothstep(0.6f, 1.7f, r));
        // A soft, slightly lighter band near the bottom, as where a studio wall curves into the floor.
        const float band = std::exp(-std::pow((y + 7.5f) / 2.5f, 2.0f)) * 0.12f;
        return RgbColor{std::min(1.0f, c.r + band), std::min(1.0f, c.g + band), std::min(1.0f, c.b + band)};
    });
    MapToFile(part);
    return part;
}

// A stage: a deep blue back wall lit by a spot behind the head, red velvet curtains gathered at both
// sides, a scalloped pelmet across the top and the front of a wooden stage floor.
std::vector<MeshPart> BuildStageBackdrop() {
    std::vector<MeshPart> parts;

    const Material wallMaterial{"StageWall", {0, 0, 0}, 0, {}, {0.04f, 0.04f, 0.08f}};
    parts.push_back(ColourWall("StageWall", wallMaterial, WallZ + 1.0f, [](float x, float y) {
        const float dx = x / 7.5f, dy = (y - 0.5f) / 7.0f;
        const float spot = std::exp(-(dx * dx + dy * dy) * 1.3f);
        return MixColor({0.12f, 0.14f, 0.32f}, {0.85f, 0.78f, 0.62f}, spot);
    }));

    MeshPart curtains;
    curtains.name = "Curtains";
    const std::uint32_t velvet =
        curtains.AddMaterial(Material{"Velvet", {0.42f, 0.05f, 0.07f}, 0, {}, {0.05f, 0.0f, 0.01f}});
    const std::uint32_t gold =
        curtains.AddMaterial(Material{"Tassel", {0.55f, 0.42f, 0.16f}, 0, {}, {0.08f, 0.06f, 0.02f}});
    for (float side : {-1.0f, 1.0f}) {
        // The inner edge sweeps outward toward the floor, as when a drape is tied back.
        const int columns = 44, rows = 18;
        const Lattice grid = AddLatticeVertices(curtains, rows, columns, false, [&](int r, int c) {
            const float v = static_cast<float>(r) / (rows - 1);    // 0 bottom .. 1 top
            const float u = static_cast<float>(c) / (columns - 1); // 0 inner edge .. 1 outer edge
            const float y = Mix(-HalfHeight, HalfHeight, v);
            const float tie = std::exp(-std::pow((y + 2.0f) / 3.5f, 2.0f));
            const float inner = Mix(8.5f, 13.0f, tie) + 1.0f * (1 - v);
            const float x = Mix(inner, HalfWidth + 2.0f, u);
            const float gather = 1.0f + 1.4f * tie;
            const float folds = 0.55f * gather * std::sin(u * 26.0f * gather + 0.7f * v);
            return Vector3{side * x, y, WallZ - 1.5f + folds};
        });
        AddLatticeFaces(curtains, grid, side < 0, [&](int, int) { return static_cast<int>(velvet); });
        // A gold tie-back band around the gathered drape.
        const float y0 = -2.0f;
        const std::uint32_t base = static_cast<std::uint32_t>(curtains.positions.size());
        const int segments = 16;
        for (int k = 0; k <= segments; ++k) {
            const float x = side * Mix(12.4f, 15.5f, static_cast<float>(k) / segments);
            curtains.AddVertex({x, y0 - 0.35f, WallZ - 3.0f});
            curtains.AddVertex({x, y0 + 0.35f, WallZ - 3.0f});
        }
        for (int k = 0; k < segments; ++k) {
            const std::uint32_t a = base + 2 * k, b = a + 1, c = a + 3, d = a + 2;
            if (side > 0)
                curtains.AddQuad(a, b, c, d, gold);
            else
                curtains.AddQuad(a, d, c, b, gold);
        }
    }
    // The pelmet: a band across the top with a scalloped lower edge and soft vertical pleats.
    {
        const int columns = 121, rows = 5;
        const Lattice grid = AddLatticeVertices(curtains, rows, columns, false, [&](int r, int c) {
            const float x = Mix(-HalfWidth, HalfWidth, static_cast<float>(c) / (columns - 1));
            const float scallop = 1.2f * std::fabs(std::sin(x * Pi / 5.0f));
            const float bottom = 7.4f + scallop;
            const float v = static_cast<float>(r) / (rows - 1);
            const float y = Mix(bottom, HalfHeight, v);
            const float swag = 0.6f * (1 - v) * (1 - scallop / 1.2f);
            return Vector3{x, y, WallZ - 2.6f - swag + 0.2f * std::sin(x * 3.1f)};
        });
        AddLatticeFaces(curtains, grid, false, [&](int, int) { return static_cast<int>(velvet); });
        const std::uint32_t fringeBase = static_cast<std::uint32_t>(curtains.positions.size());
        for (int c = 0; c < columns; ++c) {
            const Vector3 top = curtains.positions[grid.at(0, c)];
            curtains.AddVertex(top + Vector3{0, 0.0f, -0.02f});
            curtains.AddVertex(top + Vector3{0, -0.35f, -0.02f});
        }
        for (int c = 0; c + 1 < columns; ++c) {
            const std::uint32_t a = fringeBase + 2 * c + 1, b = fringeBase + 2 * c,
                                d = fringeBase + 2 * c + 3, e = fringeBase + 2 * c + 2;
            curtains.AddQuad(a, b, e, d, gold);
        }
    }
    curtains.ComputeNormals();
    parts.push_back(curtains);

    MeshPart floor;
    floor.name = "StageFloor";
    const std::uint32_t boards =
        floor.AddMaterial(Material{"Boards", {0.36f, 0.22f, 0.12f}, 0, {}, {0.05f, 0.03f, 0.02f}});
    const std::uint32_t seam =
        floor.AddMaterial(Material{"BoardSeam", {0.22f, 0.13f, 0.07f}, 0, {}, {0.03f, 0.02f, 0.01f}});
    {
        const float y = -9.0f;
        const int planks = 24;
        for (int k = 0; k < planks; ++k) {
            const float z0 = Mix(-6.0f, WallZ + 1.0f, static_cast<float>(k) / planks);
            const float z1 = Mix(-6.0f, WallZ + 1.0f, static_cast<float>(k + 1) / planks);
            const float zs = z1 - 0.06f;
            const std::uint32_t a = floor.AddVertex({-HalfWidth, y, z0}, {0, 1, 0});
            const std::uint32_t b = floor.AddVertex({-HalfWidth, y, zs}, {0, 1, 0});
            const std::uint32_t c = floor.AddVertex({HalfWidth, y, zs}, {0, 1, 0});
            const std::uint32_t d = floor.AddVertex({HalfWidth, y, z0}, {0, 1, 0});
            floor.AddQuad(a, b, c, d, boards);
            const std::uint32_t e = floor.AddVertex({-HalfWidth, y, zs}, {0, 1, 0});
            const std::uint32_t f = floor.AddVertex({-HalfWidth, y, z1}, {0, 1, 0});
            const std::uint32_t g = floor.AddVertex({HalfWidth, y, z1}, {0, 1, 0});
            const std::uint32_t h = floor.AddVertex({HalfWidth, y, zs}, {0, 1, 0});
            floor.AddQuad(e, f, g, h, seam);
        }
        // The stage's front edge.
        const std::uint32_t a = floor.AddVertex({-HalfWidth, y - 6.0f, -6.0f}, {0, 0, -1});
        const std::uint32_t b = floor.AddVertex({-HalfWidth, y, -6.0f}, {0, 0, -1});
        const std::uint32_t c = floor.AddVertex({HalfWidth, y, -6.0f}, {0, 0, -1});
        const std::uint32_t d = floor.AddVertex({HalfWidth, y - 6.0f, -6.0f}, {0, 0, -1});
        floor.AddQuad(a, b, c, d, seam);
    }
    parts.push_back(floor);

    for (MeshPart& p : parts)
        MapToFile(p);
    return parts;
}

} // namespace morvane::rig
