/*
 * Models the head's skin as a signed distance field of smoothly blended ellipsoids, capsules and
 * spheres, and turns it into geometry by casting rays from Landmarks::CastCentre at given
 * longitudes and latitudes. Paired features are modelled once at positive x and mirrored.
 * MakeSkinLattice casts one ray per sample, snaps the mouth and eye holes to sample indices, and
 * takes normals from the field's gradient. Skin() builds that lattice once and shares it. BorderOf
 * walks a hole's edge, and StitchToBorder zips a patch's outer ring to it by angle around a
 * centre.
 */
#include "Head.h"

#include "Detail.h"

#include <algorithm>
#include <cmath>

namespace morvane::rig {

namespace {

// k0 is the point's scaled radius, 1 on the surface, and k1 divides by the gradient's length.
// Along an axis the result is exact: at c + (2·r.x, 0, 0), k0 = 2 and k1 = 2/r.x, giving
// 2·1/(2/r.x) = r.x. At the centre k1 is 0, so it returns minus the smallest radius instead of
// dividing by zero.
float Ellipsoid(Vector3 p, Vector3 c, Vector3 r) {
    const Vector3 d = p - c;
    const float k0 = Length({d.x / r.x, d.y / r.y, d.z / r.z});
    const float k1 = Length({d.x / (r.x * r.x), d.y / (r.y * r.y), d.z / (r.z * r.z)});
    return k1 > 0 ? k0 * (k0 - 1.0f) / k1 : -std::min({r.x, r.y, r.z});
}

float Sphere(Vector3 p, Vector3 c, float r) {
    return Length(p - c) - r;
}

// A capsule whose radius runs from ra at a to rb at b.
float Capsule(Vector3 p, Vector3 a, Vector3 b, float ra, float rb) {
    const Vector3 pa = p - a, ba = b - a;
    // h is p's projection onto the segment, clamped to [0, 1], and also blends the radius. a and b
    // must differ, or Dot(ba, ba) is zero.
    const float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
    return Length(pa - ba * h) - Mix(ra, rb, h);
}

float SmoothUnion(float a, float b, float k) {
    // h is 1 where a equals b and 0 once they differ by k or more, so outside that band this is
    // plain min. For k = 0.7 and a = b = 0 the result is -0.175. k must be positive.
    const float h = std::max(k - std::fabs(a - b), 0.0f) / k;
    return std::min(a, b) - h * h * k * 0.25f;
}

// Folds -x onto +x, so a feature placed at positive x and evaluated at Mirror(p) appears on both
// sides.
Vector3 Mirror(Vector3 p) {
    return {std::fabs(p.x), p.y, p.z};
}

} // namespace

float SkinDistance(Vector3 p) {
    // Centred parts use p and paired parts use the mirrored m. The lid sphere uses EyeViewerRight
    // with m, so it covers both eyes.
    const Vector3 m = Mirror(p);
    float d = Ellipsoid(p, {0, 1.2f, 0.45f}, {2.05f, 2.25f, 2.4f});                      // cranium
    d = SmoothUnion(d, Ellipsoid(p, {0, 0.35f, -0.5f}, {1.72f, 1.45f, 1.55f}), 0.7f);    // upper face
    d = SmoothUnion(d, Ellipsoid(p, {0, -0.7f, -0.68f}, {1.36f, 1.05f, 1.3f}), 0.7f);    // lower face
    d = SmoothUnion(d, Ellipsoid(p, {0, -0.8f, -1.33f}, {0.78f, 0.55f, 0.72f}), 0.4f);   // muzzle
    d = SmoothUnion(d, Ellipsoid(p, {0, -1.47f, -1.38f}, {0.46f, 0.38f, 0.45f}), 0.45f); // chin
    d = SmoothUnion(d, Capsule(m, {0.32f, -1.5f, -1.1f}, {1.2f, -0.8f, 0.25f}, 0.3f, 0.32f), 0.7f); // jaw
    d = SmoothUnion(d, Ellipsoid(m, {0.88f, 0.05f, -1.33f}, {0.62f, 0.52f, 0.66f}), 0.6f);          // cheeks
    d = SmoothUnion(d, Capsule(m, {0.0f, 1.2f, -1.6f}, {1.15f, 1.25f, -1.45f}, 0.32f, 0.3f),
                    0.45f); // brow ridge
    const Vector3 eye = Landmarks::EyeViewerRight;
    d = SmoothUnion(d, Sphere(m, eye, Landmarks::LidRadius), 0.14f); // lids over the eyeball
    // The nose is blended from its own parts with tighter radii before the single 0.2 blend into
    // the face, so its small shapes keep their detail.
    float nose = Capsule(p, {0, 0.85f, -1.95f}, {0, 0.0f, -2.38f}, 0.1f, 0.14f);
    nose = SmoothUnion(nose, Ellipsoid(p, {0, -0.08f, -2.2f}, {0.23f, 0.17f, 0.28f}), 0.12f);
    nose = SmoothUnion(nose, Sphere(p, {0, -0.05f, -2.4f}, 0.15f), 0.12f);
    nose = SmoothUnion(nose, Sphere(m, {0.145f, -0.13f, -2.26f}, 0.105f), 0.1f);
    d = SmoothUnion(d, nose, 0.2f);
    return d;
}

Vector3 SkinGradient(Vector3 p) {
    // Central differences with a 0.002 step. Normalising makes the field's scale irrelevant.
    const float e = 0.002f;
    return Normalize({SkinDistance(p + Vector3{e, 0, 0}) - SkinDistance(p - Vector3{e, 0, 0}),
                      SkinDistance(p + Vector3{0, e, 0}) - SkinDistance(p - Vector3{0, e, 0}),
                      SkinDistance(p + Vector3{0, 0, e}) - SkinDistance(p - Vector3{0, 0, e})});
}

Vector3 CastDirection(float longitude, float latitude) {
    // Longitude 0 and latitude 0 give (0, 0, -1), toward the viewer. Longitude π/2 gives +x, and
    // latitude π/2 gives +y.
    return {std::sin(longitude) * std::cos(latitude), std::sin(latitude),
            -std::cos(longitude) * std::cos(latitude)};
}

Vector3 CastField(float longitude, float latitude, float (*field)(Vector3)) {
    const Vector3 c = Landmarks::CastCentre;
    const Vector3 d = CastDirection(longitude, latitude);
    // Stride through the inside by a fraction of the distance the field reports, then halve the last step.
    float inside = 0.0f, outside = 0.0f;
    // Each step is half the sampled depth, clamped to [0.01, 0.25], so the march cannot overshoot
    // far past the surface. inside and outside then bracket the first crossing.
    for (float t = 0.01f; t < 8.0f;) {
        const float value = field(c + d * t);
        if (value > 0) {
            outside = t;
            break;
        }
        inside = t;
        t += std::clamp(-0.5f * value, 0.01f, 0.25f);
    }
    // Twenty halvings shrink a bracket of at most 0.25 to about 2.4e-7. The conditional picks
    // which end moves to mid.
    for (int i = 0; i < 20; ++i) {
        const float mid = 0.5f * (inside + outside);
        (field(c + d * mid) > 0 ? outside : inside) = mid;
    }
    return c + d * (0.5f * (inside + outside));
}

Vector3 CastSkin(float longitude, float latitude) {
    return CastField(longitude, latitude, SkinDistance);
}

void AnglesOf(Vector3 p, float& longitude, float& latitude) {
    // Inverts CastDirection. The clamp keeps asin defined when rounding pushes d.y just past ±1,
    // and atan2(x, -z) puts 0 toward the viewer.
    const Vector3 d = Normalize(p - Landmarks::CastCentre);
    latitude = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    longitude = std::atan2(d.x, -d.z);
}

// ---------------------------------------------------------------------------------------------------
// Materials. Lit colour = emissive + diffuse x (0.665 + N.L), and N.L is 0.577 on a face turned to the
// viewer, so a diffuse of about 0.6 of the wanted colour plus a little emissive gives that colour.

namespace {
// Power and specular default to zero, so most materials carry no highlight.
Material Make(const char* name, RgbColor diffuse, RgbColor emissive, float power = 0,
              RgbColor specular = {}) {
    Material m;
    m.name = name;
    m.diffuse = diffuse;
    m.emissive = emissive;
    m.power = power;
    m.specular = specular;
    return m;
}
} // namespace

Material SkinMaterial() {
    return Make("Skin", {0.5f, 0.39f, 0.33f}, {0.3f, 0.22f, 0.18f});
}
Material LipMaterial() {
    return Make("Lips", {0.5f, 0.25f, 0.26f}, {0.25f, 0.1f, 0.1f});
}
Material HairMaterial() {
    return Make("Hair", {0.28f, 0.17f, 0.1f}, {0.08f, 0.045f, 0.025f});
}
Material BrowMaterial() {
    return Make("Brow", {0.2f, 0.12f, 0.08f}, {0.02f, 0.01f, 0.0f});
}
Material ScleraMaterial() {
    return Make("Sclera", {0.66f, 0.65f, 0.63f}, {0.16f, 0.16f, 0.16f});
}
Material IrisMaterial() {
    return Make("Iris", {0.20f, 0.34f, 0.40f}, {0.04f, 0.06f, 0.07f});
}
Material PupilMaterial() {
    return Make("Pupil", {0.02f, 0.02f, 0.03f}, {0.0f, 0.0f, 0.0f});
}
Material LashMaterial() {
    return Make("Lash", {0.08f, 0.05f, 0.04f}, {0.0f, 0.0f, 0.0f});
}
Material ClothMaterial() {
    return Make("Cloth", {0.22f, 0.33f, 0.4f}, {0.02f, 0.03f, 0.04f});
}
Material GlintMaterial() {
    // With zero diffuse and full emissive, the lit colour is white whatever N·L is.
    return Make("Glint", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

// ---------------------------------------------------------------------------------------------------
// The skin lattice.

namespace {

constexpr float MouthHoleLongitude = 0.4f;
constexpr float MouthHoleTop = -0.35f;
constexpr float MouthHoleBottom = -1.1f;

SkinLattice MakeSkinLattice() {
    SkinLattice s;
    // The weight lambda returns 3.6 at longitude 0 and falls toward 1 away from the front. The
    // latitude lambda below peaks at 3.4 at latitude -0.4.
    s.longitudes = WarpedSamples(detail::SkinLongitudes, -Pi, Pi, false,
                                 [](float a) { return 1.0f + 2.6f * std::exp(-(a / 0.75f) * (a / 0.75f)); });
    s.latitudes = WarpedSamples(detail::SkinLatitudes, -1.38f, 1.45f, true, [](float a) {
        const float f = (a + 0.4f) / 0.62f;
        return 1.0f + 2.4f * std::exp(-f * f);
    });
    // Snap the holes' borders onto existing samples.
    auto nearest = [](const std::vector<float>& v, float x) {
        // Index of the closest sample. The strict comparison gives ties to the earlier sample.
        return static_cast<int>(
            std::min_element(v.begin(), v.end(),
                             [x](float a, float b) { return std::fabs(a - x) < std::fabs(b - x); }) -
            v.begin());
    };
    auto hole = [&](float west, float east, float south, float north) {
        return Hole{nearest(s.longitudes, west), nearest(s.longitudes, east), nearest(s.latitudes, south),
                    nearest(s.latitudes, north)};
    };
    s.mouth = hole(-MouthHoleLongitude, MouthHoleLongitude, MouthHoleBottom, MouthHoleTop);
    float eyeLongitude = 0, eyeLatitude = 0;
    AnglesOf(Landmarks::EyeViewerRight, eyeLongitude, eyeLatitude);
    // For the viewer-right eye, longitude runs 0.25 toward the centre and 0.27 outward. The left
    // eye mirrors this, so both extend 0.27 to the outside.
    s.eyeViewerRight =
        hole(eyeLongitude - 0.25f, eyeLongitude + 0.27f, eyeLatitude - 0.17f, eyeLatitude + 0.2f);
    s.eyeViewerLeft =
        hole(-eyeLongitude - 0.27f, -eyeLongitude + 0.25f, eyeLatitude - 0.17f, eyeLatitude + 0.2f);

    const int rows = s.rows(), columns = s.columns();
    // Row-major: the position for latitude row r and longitude column c sits at r·columns + c.
    s.positions.resize(static_cast<std::size_t>(rows) * columns);
    s.normals.resize(s.positions.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            s.positions[static_cast<std::size_t>(r) * columns + c] =
                CastSkin(s.longitudes[c], s.latitudes[r]);
    // The field's own gradient: exact normals keep the coarse lattice's shading smooth.
    for (std::size_t k = 0; k < s.positions.size(); ++k)
        s.normals[k] = SkinGradient(s.positions[k]);
    return s;
}

} // namespace

Vector3 SkinLattice::position(int row, int column) const {
    // Wraps the column in both directions; with 64 columns, -1 becomes 63 and 64 becomes 0. Rows
    // are not wrapped and must lie in 0 to rows-1.
    column = ((column % columns()) + columns()) % columns();
    return positions[static_cast<std::size_t>(row) * columns() + column];
}

Vector3 SkinLattice::normal(int row, int column) const {
    column = ((column % columns()) + columns()) % columns();
    return normals[static_cast<std::size_t>(row) * columns() + column];
}

// Takes cell indices. ContainsCell excludes rowLast and columnLast, so the hole's border vertices
// stay on the surrounding skin cells.
bool SkinLattice::InHole(int cellRow, int cellColumn) const {
    return mouth.ContainsCell(cellRow, cellColumn) || eyeViewerRight.ContainsCell(cellRow, cellColumn) ||
           eyeViewerLeft.ContainsCell(cellRow, cellColumn);
}

const SkinLattice& Skin() {
    // A function-local static, built on the first call with thread-safe initialisation. Later
    // calls return the same lattice.
    static const SkinLattice lattice = MakeSkinLattice();
    return lattice;
}

HoleBorder BorderOf(const Hole& hole, float startLatitude) {
    const SkinLattice& s = Skin();
    HoleBorder border;
    auto add = [&](int r, int c) {
        border.positions.push_back(s.position(r, c));
        border.normals.push_back(s.normal(r, c));
        border.longitudes.push_back(s.longitudes[c]);
        border.latitudes.push_back(s.latitudes[r]);
    };
    // Clockwise on screen: down the right side, left along the bottom, up the left side, right along the
    // top, and down the right side again to the start.
    const int r0 = hole.rowFirst, r1 = hole.rowLast, c0 = hole.columnFirst, c1 = hole.columnLast;
    // start is the hole row whose latitude is nearest startLatitude; ties keep the lower row.
    int start = r0;
    for (int r = r0; r <= r1; ++r)
        if (std::fabs(s.latitudes[r] - startLatitude) < std::fabs(s.latitudes[start] - startLatitude))
            start = r;
    // Each run stops one short of the next corner, so every border vertex is added exactly once,
    // 2·(r1 - r0) + 2·(c1 - c0) in all. For rows 10 to 14 and columns 20 to 26 that gives 20
    // vertices.
    for (int r = start; r > r0; --r)
        add(r, c1);
    for (int c = c1; c > c0; --c)
        add(r0, c);
    for (int r = r0; r < r1; ++r)
        add(r, c0);
    for (int c = c0; c < c1; ++c)
        add(r1, c);
    for (int r = r1; r > start; --r)
        add(r, c1);
    return border;
}

namespace {

// Clockwise angle around a centre, in [0, 2 pi).
float ClockwiseAngle(float u, float v) {
    // Negating atan2 makes the angle grow clockwise with u right and v up. Straight down (0, -1)
    // gives π/2, and straight up (0, 1) gives -π/2, wrapped to 3π/2.
    float a = -std::atan2(v, u);
    while (a < 0)
        a += 2 * Pi;
    while (a >= 2 * Pi)
        a -= 2 * Pi;
    return a;
}

// Rotates a loop so it starts at its smallest angle; the angles become fractions of a turn.
void StartAtSmallest(std::vector<std::uint32_t>& loop, std::vector<float>& angle) {
    // Both vectors rotate by the same amount so each vertex keeps its angle. Dividing by 2π yields
    // fractions in [0, 1).
    const auto first = std::min_element(angle.begin(), angle.end()) - angle.begin();
    std::rotate(loop.begin(), loop.begin() + first, loop.end());
    std::rotate(angle.begin(), angle.begin() + first, angle.end());
    for (std::size_t i = 1; i < angle.size(); ++i)
        angle[i] = std::max(angle[i], angle[i - 1]); // keep the walk monotonic where rounding wobbles
    for (float& a : angle)
        a /= 2 * Pi;
}

} // namespace

void StitchToBorder(MeshPart& part, const HoleBorder& border, const std::vector<std::uint32_t>& ring,
                    const std::vector<float>& ringLongitudes, const std::vector<float>& ringLatitudes,
                    float centreLongitude, float centreLatitude, std::uint32_t material) {
    // inner is a copy, so rotating it leaves the caller's ring untouched.
    std::vector<std::uint32_t> outer, inner = ring;
    std::vector<float> outerAngle, innerAngle;
    for (std::size_t i = 0; i < ring.size(); ++i)
        innerAngle.push_back(
            ClockwiseAngle(ringLongitudes[i] - centreLongitude, ringLatitudes[i] - centreLatitude));
    for (std::size_t i = 0; i < border.positions.size(); ++i) {
        // The border gets fresh vertices in this part with the lattice's normals, so shading
        // across the seam matches the head.
        outer.push_back(part.AddVertex(border.positions[i], border.normals[i]));
        outerAngle.push_back(
            ClockwiseAngle(border.longitudes[i] - centreLongitude, border.latitudes[i] - centreLatitude));
    }
    StartAtSmallest(inner, innerAngle);
    StartAtSmallest(outer, outerAngle);
    // Both loops now start from their smallest clockwise angle, with non-decreasing fractions of a
    // turn, before Zip joins them.
    Zip(part, outer, outerAngle, inner, innerAngle, true, material);
}

} // namespace morvane::rig
