/*
 * Builds the eye region of the head: an eyeball sphere cap with a pupil, iris, rim and white plus
 * a catch-light disc, the lid patch that fills the eye's hole in the shared skin lattice, the brow
 * strips, and a cover that copies the skin cells around the brows. The lid and brows place their
 * points with the skin helpers (Skin, CastSkin, SkinToward, SkinGradient), so they follow the
 * head's surface. The lid works out its shape per column first, then builds its lattice from those
 * columns, and finally joins its outer ring to the hole's border when it is not lifted.
 */
#include "Head.h"

#include "Detail.h"

#include <algorithm>
#include <cmath>

namespace morvane::rig {

namespace {

// Two unit vectors across a direction, the first as close to "up" as the direction allows.
void Basis(Vector3 forward, Vector3& up, Vector3& right) {
    // Assumes forward is unit length: subtracting its y share from world up gives the up closest
    // to +y across it, and right completes the frame.
    up = Normalize(Vector3{0, 1, 0} - forward * forward.y);
    right = Cross(up, forward);
}

} // namespace

MeshPart BuildEyeball(Vector3 centre, Vector3 gaze, float grow, const std::string& name) {
    MeshPart part;
    part.name = name;
    const std::uint32_t pupil = part.AddMaterial(PupilMaterial());
    const std::uint32_t iris = part.AddMaterial(IrisMaterial());
    const std::uint32_t rim =
        part.AddMaterial(Material{"IrisRim", {0.1f, 0.16f, 0.2f}, 0, {}, {0.01f, 0.02f, 0.02f}});
    const std::uint32_t sclera = part.AddMaterial(ScleraMaterial());
    const std::uint32_t glint = part.AddMaterial(GlintMaterial());
    // The eyeball sits on a sphere; grow enlarges it and moves the catch-light out by the same
    // amount.
    const float radius = Landmarks::EyeRadius + grow;
    Vector3 up, right;
    const Vector3 g = Normalize(gaze);
    Basis(g, up, right);
    // Polar angles from the gaze: pupil, iris, its darker rim, then the white back to where the socket hides
    // it. Rings fall on the material borders (0.16, 0.425, 0.47); behind 1.75 the socket hides the eyeball
    // even when it turns.
    const float polar[] = {0.07f, 0.16f, 0.29f, 0.425f, 0.47f, 0.6f, 0.8f, 1.05f, 1.38f, 1.75f};
    const int rows = static_cast<int>(std::size(polar));
    const int columns = detail::EyeballColumns;
    auto point = [&](float beta, float gamma) {
        const Vector3 d =
            g * std::cos(beta) + (right * std::cos(gamma) + up * std::sin(gamma)) * std::sin(beta);
        return centre + d * radius;
    };
    // Rows are polar angles away from the gaze and columns are angles around it, wrapping. Row 0
    // is at 0.07 rather than 0, and the pole fan below closes that gap.
    const Lattice lattice = AddLatticeVertices(
        part, rows, columns, true, [&](int r, int c) { return point(polar[r], 2 * Pi * c / columns); });
    // Each cell takes its material from the angle halfway between its two rings. For example,
    // 0.07..0.16 gives 0.115 (pupil), 0.16..0.29 gives 0.225 (iris) and 0.425..0.47 gives 0.4475
    // (rim). Because the rings fall on the borders, no cell straddles two materials.
    AddLatticeFaces(part, lattice, false, [&](int r, int) {
        const float mid = 0.5f * (polar[r] + polar[r + 1]);
        if (mid < 0.16f)
            return static_cast<int>(pupil);
        if (mid < 0.425f)
            return static_cast<int>(iris);
        if (mid < 0.47f)
            return static_cast<int>(rim);
        return static_cast<int>(sclera);
    });
    // The pole lies on the gaze direction; its fan of triangles is all pupil.
    const std::uint32_t pole = part.AddVertex(centre + g * radius);
    for (int c = 0; c < columns; ++c)
        part.AddTriangle(pole, lattice.at(0, c), lattice.at(0, c + 1), pupil);
    // Every vertex so far lies on the sphere, so its exact normal is the radial direction. The
    // glint vertices added below keep their own normals.
    for (std::size_t v = 0; v < part.positions.size(); ++v)
        part.normals[v] = Normalize(part.positions[v] - centre);
    // The catch-light: a small disc just off the cornea, up and toward the viewer's left, where a soft
    // window would reflect. It stays put when the eye turns.
    const Vector3 toward = Normalize(Vector3{-0.16f, 0.2f, -1.0f});
    // The direction is fixed rather than taken from g, so the disc does not move when the gaze
    // turns. It sits 0.006 beyond the eyeball's surface so that it lies over it.
    const Vector3 glintCentre = centre + toward * (Landmarks::EyeRadius + 0.006f + grow);
    const std::uint32_t mid = part.AddVertex(glintCentre, -toward);
    Vector3 gu, gr;
    Basis(toward, gu, gr);
    const int sides = detail::GlintSides;
    std::vector<std::uint32_t> ring;
    for (int k = 0; k < sides; ++k) {
        const float a = 2 * Pi * k / sides;
        // The disc is an ellipse 0.038 wide and 0.03 tall, with GlintSides corners.
        const Vector3 p = glintCentre + (gr * std::cos(a) * 0.038f + gu * std::sin(a) * 0.03f);
        ring.push_back(part.AddVertex(p, -toward));
    }
    for (int k = 0; k < sides; ++k)
        part.AddTriangle(mid, ring[k], ring[(k + 1) % sides], glint);
    FaceAwayFrom(part, centre);
    return part;
}

// ---------------------------------------------------------------------------------------------------
// Lids: a shell around the eyeball with an almond-shaped opening, its edge rolled in to the eyeball.

namespace {

// The eye opening, in screen-plane units around the eye centre. Both edges end at the corners x =
// ±halfWidth, at height centreY ± tilt, so the outer corner sits 0.045 higher than the inner one.
struct Almond {
    float halfWidth = 0.4f, centreY = 0.0f;
    float upper = 0.21f, lower = 0.145f;
    float tilt = 0.045f;
    // Upper and lower edge heights at x (outer corner at +halfWidth).
    float Upper(float x) const {
        const float t = std::clamp(x / halfWidth, -1.0f, 1.0f);
        // The peak falls where u = 0, at t ≈ -0.17, which is x ≈ -0.07. At t = 0, u is 0.18 and
        // the height is about 0.21 × 0.98 ≈ 0.206.
        const float u = std::clamp(t + 0.18f * (1 - t * t), -1.0f, 1.0f); // peak a little toward the nose
        return centreY + tilt * t + upper * std::pow(1 - u * u, 0.62f);
    }
    float Lower(float x) const {
        const float t = std::clamp(x / halfWidth, -1.0f, 1.0f);
        const float u = std::clamp(t - 0.12f * (1 - t * t), -1.0f, 1.0f); // low point a little outward
        // At the corners u = ±1, so the power term vanishes and the lower edge meets the upper one
        // there.
        return centreY + tilt * t - lower * std::pow(1 - u * u, 0.8f);
    }
};

} // namespace

// Builds a lattice of rolled edge rows followed by rings that spread from the lid edge out to a
// rectangle inset within the skin hole. The material of each cell depends on its ring and on
// whether the cell belongs to the upper lid.
MeshPart BuildEyePatch(bool viewerRight, const LidShape& shape, const std::string& name) {
    const SkinLattice& lattice = Skin();
    const Vector3 centre = viewerRight ? Landmarks::EyeViewerRight : Landmarks::EyeViewerLeft;
    const Hole& hole = viewerRight ? lattice.eyeViewerRight : lattice.eyeViewerLeft;
    const float side = viewerRight ? 1.0f : -1.0f; // +x is the outer side of the eye on the viewer's right
    MeshPart part;
    part.name = name;
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    const std::uint32_t lash = part.AddMaterial(LashMaterial());
    const std::uint32_t rim =
        part.AddMaterial(Material{"LidRim", {0.6f, 0.4f, 0.37f}, 0, {}, {0.06f, 0.03f, 0.03f}});

    const Almond a;
    // A closing upper lid comes down onto the lower one.
    auto upperEdge = [&](float x) {
        const float t = x / a.halfWidth;
        // At opening 0 the upper edge lies 0.012 × (1 − t²) above the lower one, touching it at
        // the corners. At opening 1 it is the open outline.
        return Mix(a.Lower(x) + 0.012f * (1 - t * t), a.Upper(x), shape.opening);
    };
    // Below half open, the lower lid's rolled rows also turn to lash material.
    const bool closed = shape.opening < 0.5f;

    float eyeLongitude = 0, eyeLatitude = 0;
    AnglesOf(centre, eyeLongitude, eyeLatitude);
    const float inset = 0.012f;
    // The rectangle is the hole's span of skin-lattice longitudes and latitudes, shrunk by 0.012
    // so the outer ring stays inside the hole.
    const float west = lattice.longitudes[hole.columnFirst] + inset,
                east = lattice.longitudes[hole.columnLast] - inset;
    const float south = lattice.latitudes[hole.rowFirst] + inset,
                north = lattice.latitudes[hole.rowLast] - inset;
    // Returns the smallest scale s at which eye angle + s·(du, dv) meets the rectangle. For
    // example, du = 0.1, dv = 0 with 0.3 left to the east edge gives s = 3. A direction with both
    // parts near zero leaves s at 1e9.
    auto toRectangle = [&](float du, float dv) {
        float s = 1e9f;
        if (du > 1e-6f)
            s = std::min(s, (east - eyeLongitude) / du);
        if (du < -1e-6f)
            s = std::min(s, (west - eyeLongitude) / du);
        if (dv > 1e-6f)
            s = std::min(s, (north - eyeLatitude) / dv);
        if (dv < -1e-6f)
            s = std::min(s, (south - eyeLatitude) / dv);
        return s;
    };

    // Roll fraction f: at 1 the row is fully tucked in under the eyeball, and at 0.15 it is close
    // to the skin edge.
    const float roll[] = {1.0f, 0.55f, 0.15f};
    const int nRoll = static_cast<int>(std::size(roll));
    // These are fractions of the way from the lid edge (0) to the rectangle (1), giving 10 rows in
    // all with the three roll rows.
    const float rings[] = {0.0f, -1.0f, 0.14f, 0.32f, 0.55f, 0.78f, 1.0f}; // -1: lash row
    const int nRings = static_cast<int>(std::size(rings));
    const int rows = nRoll + nRings;
    const int columns = detail::LidColumns;

    struct Column {
        Vector3 edge;   // on the skin, at the lid edge
        float lon, lat; // of the edge
        float outerLon, outerLat;
        bool upper;
        float x;
    };
    std::vector<Column> cols(columns);
    for (int c = 0; c < columns; ++c) {
        Column& k = cols[c];
        // Column 0 is the outer corner (x = halfWidth). The −side factor mirrors the direction of
        // travel so that both eyes run clockwise on screen. Columns with positive sine are upper
        // lid.
        const float g = -side * 2 * Pi * c / columns; // clockwise on screen from the outer corner
        const float sg = std::sin(g);
        k.x = a.halfWidth * std::cos(g);
        k.upper = sg > 1e-4f;
        float y = k.upper ? upperEdge(k.x) : a.Lower(k.x);
        // At the two corners (columns 0 and 14 of 28) the sine is near zero, so the height is the
        // average of the two edges.
        if (std::fabs(sg) <= 1e-4f)
            y = 0.5f * (upperEdge(k.x) + a.Lower(k.x));
        const float R = Landmarks::LidRadius;
        auto onSphere = [&](float x, float yy) {
            // Capping x² + y² at 0.99R² keeps the square root positive. The point lies on the
            // front (−z) side of the lid sphere, with x mirrored by side.
            const float planar = std::min(x * x + yy * yy, R * R * 0.99f);
            return centre + Vector3{side * x, yy, -std::sqrt(R * R - planar)};
        };
        AnglesOf(onSphere(k.x, y), k.lon, k.lat);
        k.edge = CastSkin(k.lon, k.lat);
        // The rings spread out from the open eye's outline whatever the lid does, so a closed lid's rings
        // still run away from the lash line on both sides.
        const float wideY =
            k.upper ? a.Upper(k.x)
                    : (std::fabs(sg) <= 1e-4f ? 0.5f * (a.Upper(k.x) + a.Lower(k.x)) : a.Lower(k.x));
        float wideLon = 0, wideLat = 0;
        AnglesOf(onSphere(k.x, wideY), wideLon, wideLat);
        // The ray from the eye's angles through the open outline point is stretched to the
        // rectangle, so the outer target does not depend on how far the lid is closed.
        const float du = wideLon - eyeLongitude, dv = wideLat - eyeLatitude;
        const float s = toRectangle(du, dv);
        k.outerLon = eyeLongitude + du * s, k.outerLat = eyeLatitude + dv * s;
    }
    // The lash band is 0.02 wide at the inner corner and widens to 0.05 at the outer corner.
    auto lashWidth = [&](float x) { return 0.02f + 0.03f * Smoothstep(-0.3f, 1.0f, x / a.halfWidth); };

    std::vector<float> ringLongitudes, ringLatitudes;
    const Lattice grid = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
        const Column& k = cols[c];
        if (r < nRoll) {
            // The lid's edge rounds in to below the eyeball's surface.
            const float f = roll[r];
            const Vector3 d = k.edge - centre;
            // At f = 1 the radius is EyeRadius − 0.012, below the eyeball's surface, so the edge
            // disappears into the eye. The small vertical step pulls the roll toward the opening,
            // and lift pushes the shallow rows outward.
            const float radius = Mix(Length(d), Landmarks::EyeRadius - 0.012f, f * f);
            return centre + Normalize(d) * radius + Vector3{0, (k.upper ? -1.0f : 1.0f) * 0.01f * f, 0} +
                   Normalize(d) * shape.lift * (1 - f);
        }
        float f = rings[r - nRoll];
        if (f < 0) {
            const Vector3 far = CastSkin(k.outerLon, k.outerLat);
            // Converts the lash width into a fraction of the distance to the outer target. For
            // example, 0.05 over a distance of 1.0 gives f = 0.05. The distance has a floor of
            // 0.05, and the result is kept within 0.01..0.08. The lower lid uses a fixed width of
            // 0.012.
            f = std::clamp((k.upper ? lashWidth(k.x) : 0.012f) / std::max(0.05f, Length(far - k.edge)), 0.01f,
                           0.08f);
        }
        const float lon = Mix(k.lon, k.outerLon, f), lat = Mix(k.lat, k.outerLat, f);
        // AddLatticeVertices calls back row by row with columns ascending, so the last row's
        // angles are recorded in column order, matching the ring passed to StitchToBorder.
        if (r == rows - 1) {
            ringLongitudes.push_back(lon);
            ringLatitudes.push_back(lat);
        }
        Vector3 p = CastSkin(lon, lat);
        if (shape.lift > 0)
            p += SkinGradient(p) * Mix(shape.lift, 0.004f, Smoothstep(0.55f, 1.0f, f));
        return p;
    });
    AddLatticeFaces(part, grid, false, [&](int r, int c) {
        // A cell counts as upper only when both of its columns are upper, so the corner cells are
        // lower. Upper roll cells and the band up to the lash row are lash. Lower roll cells are
        // rim unless the eye is closed.
        const bool upper = cols[c].upper && cols[(c + 1) % columns].upper;
        const int ring = r - nRoll; // cell between ring and ring + 1
        if (upper && ring <= 0)
            return static_cast<int>(lash);
        if (closed && ring < 0)
            return static_cast<int>(lash);
        if (!upper && ring < 0)
            return static_cast<int>(rim);
        return static_cast<int>(skin);
    });
    part.ComputeNormals();
    // The outer rings keep the skin's own normals so the patch cannot be told from the head around it.
    for (int r = nRoll + 2; r < rows; ++r) {
        const float keep = Smoothstep(0.3f, 1.0f, rings[r - nRoll]);
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t i = grid.at(r, c);
            part.normals[i] = Normalize(Lerp(part.normals[i], SkinGradient(part.positions[i]), keep));
        }
    }
    // A lifted lid stands off the skin, so it is not joined to the hole's border.
    if (shape.lift <= 0) {
        std::vector<std::uint32_t> ring;
        for (int c = 0; c < columns; ++c)
            ring.push_back(grid.at(rows - 1, c));
        StitchToBorder(part, BorderOf(hole, eyeLatitude), ring, ringLongitudes, ringLatitudes, eyeLongitude,
                       eyeLatitude, skin);
    }
    return part;
}

// ---------------------------------------------------------------------------------------------------
// Brows: tapered strips lying on the skin.

namespace {

Vector3 SkinNormalAt(Vector3 p) {
    return SkinGradient(p);
}

} // namespace

MeshPart BuildBrows(const BrowShape& shape, const std::string& name) {
    MeshPart part;
    part.name = name;
    const std::uint32_t brow = part.AddMaterial(BrowMaterial());
    const int along = detail::BrowColumns, across = detail::BrowRows;
    for (float side : {1.0f, -1.0f}) {
        // Path of the viewer's right brow, inner end first, in the plane of the screen.
        auto path = [&](float t) {
            // Runs from x = 0.27 at the inner end to 1.43 at the outer end.
            const float x = Mix(0.27f, 1.43f, t);
            // The arch rises along a sine to 0.15 at t = 0.6, then falls by 0.13 to 0.02 at t = 1.
            const float arch = t < 0.6f ? 0.15f * std::sin(0.5f * Pi * t / 0.6f)
                                        : 0.15f - 0.13f * std::pow((t - 0.6f) / 0.4f, 2.0f);
            // innerRaise lifts the inner end by its full value and lowers the outer end by half of
            // it.
            const float y = 1.23f + arch + shape.raise + shape.innerRaise * (1 - t) * (1 - t) -
                            0.5f * shape.innerRaise * t * t;
            return Vector3{x, y, 0};
        };
        // The width falls from 0.14 at t = 0 to 0.02 at t = 1.
        auto width = [&](float t) { return 0.14f - 0.06f * t - 0.06f * t * t * t; };
        const Lattice lattice = AddLatticeVertices(part, across, along, false, [&](int r, int c) {
            const float t = static_cast<float>(c) / (along - 1);
            const Vector3 p = path(t);
            // A central difference gives the path's tangent, and n2 is perpendicular to it within
            // the screen plane.
            const Vector3 q = path(std::min(1.0f, t + 0.01f)) - path(std::max(0.0f, t - 0.01f));
            Vector3 n2 = Normalize(Vector3{-q.y, q.x, 0});
            const float v = static_cast<float>(r) / (across - 1) * 2 - 1; // -1 .. 1 across
            const float end = std::sin(Pi * std::clamp(t * 1.0f, 0.0f, 1.0f));
            const float w =
                width(t) * (t < 0.05f ? Mix(0.75f, 1.0f, t / 0.05f) : 1.0f) * (t > 0.9f ? end * 3.2f : 1.0f);
            Vector3 target = p + n2 * (v * w * 0.5f);
            target.x *= side;
            // The screen-plane target is sent to the skin from z = −2.2, in front of the face.
            const Vector3 s = SkinToward({target.x, target.y, -2.2f});
            const float bulge = std::sqrt(std::max(0.0f, 1 - v * v));
            // The offset above the skin is 0.03 plus lift along the middle line (v = 0) and 0.008
            // plus lift at the edges, which gives a rounded section.
            return s + SkinNormalAt(s) * (shape.lift + 0.008f + 0.022f * bulge);
        });
        // Mirroring x reverses the winding, so the left brow is flipped.
        AddLatticeFaces(part, lattice, side < 0, [&](int, int) { return static_cast<int>(brow); });
    }
    part.ComputeNormals();
    return part;
}

MeshPart BuildBrowCover(float lift, const std::string& name) {
    const SkinLattice& s = Skin();
    MeshPart part;
    part.name = name;
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    // The weight is 1 inside an ellipse centred at (±0.9, 1.36) with radii 0.86 and 0.5, and fades
    // out between 0.7 and 1.0 of that distance. It also fades as a point comes within 0.3 of the
    // hairline, and it is zero unless z < −0.5.
    auto weight = [&](Vector3 p) {
        const float dx = (std::fabs(p.x) - 0.9f) / 0.86f, dy = (p.y - 1.36f) / 0.5f;
        const float inside = 1 - Smoothstep(0.7f, 1.0f, std::sqrt(dx * dx + dy * dy));
        return inside * (1 - Smoothstep(-0.3f, -0.06f, AboveHairline(p))) * (p.z < -0.5f ? 1.0f : 0.0f);
    };
    // Each skin vertex is copied once, on first use, so neighbouring quads share corners just as
    // the skin lattice does.
    std::vector<std::uint32_t> index(s.positions.size(), UINT32_MAX);
    auto vertex = [&](int r, int c) {
        c = ((c % s.columns()) + s.columns()) % s.columns();
        const std::size_t k = static_cast<std::size_t>(r) * s.columns() + c;
        if (index[k] == UINT32_MAX) {
            const Vector3 p = s.positions[k];
            // Every copied vertex stands 0.004 off the skin along the skin's normal; lift adds to
            // this, reaching its full value where the weight is 0.5 or more.
            index[k] = part.AddVertex(p + s.normals[k] * (0.004f + lift * Smoothstep(0.0f, 0.5f, weight(p))),
                                      s.normals[k]);
        }
        return index[k];
    };
    for (int r = 0; r + 1 < s.rows(); ++r)
        for (int c = 0; c < s.columns(); ++c) {
            // A cell is taken or skipped by the weight at the midpoint of one of its diagonals;
            // weights of 0.02 or less leave it out.
            const Vector3 mid = (s.position(r, c) + s.position(r + 1, c + 1)) * 0.5f;
            if (weight(mid) <= 0.02f)
                continue;
            part.AddQuad(vertex(r, c), vertex(r + 1, c), vertex(r + 1, c + 1), vertex(r, c + 1), skin);
        }
    return part;
}

} // namespace morvane::rig
