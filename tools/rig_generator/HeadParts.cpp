#include "Head.h"

#include "Detail.h"

#include <algorithm>
#include <cmath>

namespace morvane::rig {

// ---------------------------------------------------------------------------------------------------
// Hair: the skin inflated by a thickness that is positive above the hairline and negative below it, so
// the hairline is where the two surfaces cross.

namespace {

// Height of the hairline around the head; angle 0 at the front, growing toward +x.
float HairlineHeight(Vector3 p) {
    const float a = std::atan2(p.x, -(p.z - 0.45f));
    const float s = std::fabs(a);
    // Key heights around the head, eased between.
    const float keys[][2] = {{0.0f, 2.2f},  {0.62f, 2.0f},  {0.95f, 1.5f}, {1.2f, 0.75f},  {1.33f, 0.7f},
                             {1.45f, 1.2f}, {1.85f, 1.15f}, {2.25f, 0.1f}, {2.6f, -0.55f}, {Pi, -0.6f}};
    float y = keys[0][1];
    for (std::size_t k = 0; k + 1 < std::size(keys); ++k)
        if (s >= keys[k][0] && s <= keys[k + 1][0]) {
            const float t = Smoothstep(keys[k][0], keys[k + 1][0], s);
            y = Mix(keys[k][1], keys[k + 1][1], t);
        }
    // A fringe swept from a parting on the viewer's left across the forehead, down toward the right brow.
    if (s < 1.1f) {
        const float fringe = p.x > -0.55f ? 2.08f - 0.5f * Smoothstep(-0.55f, 1.3f, p.x)
                                          : 2.08f - 0.18f * Smoothstep(-0.55f, -1.4f, p.x);
        const float weight = 1.0f - Smoothstep(0.8f, 1.1f, s);
        y = Mix(y, std::min(y, fringe), weight);
    }
    return y;
}

float AboveHairlineLocal(Vector3 p) {
    return p.y - HairlineHeight(p);
}

// The hair's thickness without the ridges of its locks.
float HairBase(Vector3 p) {
    const float a = std::fabs(std::atan2(p.x, -(p.z - 0.45f)));
    const float top = Smoothstep(0.8f, 3.2f, p.y);
    float full = Mix(0.26f, 0.42f, top) +
                 0.1f * std::exp(-std::pow((a - 1.5f) / 0.6f, 2.0f)) * Smoothstep(0.6f, 1.6f, p.y) +
                 0.05f * Smoothstep(1.5f, 2.8f, a);
    // Volume swept up and over from the parting, and the parting itself.
    const Vector3 swoop = p - Vector3{0.45f, 2.9f, -1.0f};
    full +=
        0.14f * std::exp(-(swoop.x * swoop.x / 0.8f + swoop.y * swoop.y / 0.5f + swoop.z * swoop.z / 0.9f));
    full -= 0.09f * std::exp(-std::pow((p.x + 0.6f) / 0.09f, 2.0f)) * Smoothstep(2.3f, 2.9f, p.y) *
            Smoothstep(0.8f, -0.6f, p.z);
    const float h = p.y - HairlineHeight(p);
    // The hair ends in a soft wall at the hairline and tucks under the skin just below it.
    const float edge = a < 1.1f ? 0.22f : 0.35f;
    if (h < 0)
        return Mix(-0.1f, 0.4f * full, Smoothstep(-0.05f, 0.0f, h));
    return full * (0.4f + 0.6f * Smoothstep(0.0f, edge, h));
}

float HairThickness(Vector3 p) {
    const float base = HairBase(p);
    const float h = AboveHairlineLocal(p);
    if (h < 0)
        return base;
    // Locks: shallow ridges running away from the crown, fading out toward the hairline's edge.
    const Vector3 crown{-0.35f, 3.2f, 0.8f};
    const float around = std::atan2(p.x - crown.x, p.z - crown.z);
    return base + 0.028f * std::sin(around * detail::HairLocks + 0.6f * std::sin(p.y * 1.7f)) *
                      Smoothstep(0.05f, 0.4f, h);
}

} // namespace

float AboveHairline(Vector3 p) {
    return p.y - HairlineHeight(p);
}

Vector3 SkinToward(Vector3 target) {
    float longitude = 0, latitude = 0;
    AnglesOf(target, longitude, latitude);
    return CastSkin(longitude, latitude);
}

void FaceAwayFrom(MeshPart& part, Vector3 centre) {
    for (Face& f : part.faces) {
        const Vector3 a = part.positions[f[0]], b = part.positions[f[1]], c = part.positions[f[2]];
        if (Dot(Cross(b - a, c - a), (a + b + c) * (1.0f / 3) - centre) < 0)
            std::swap(f[1], f[2]);
    }
}

namespace {

float HairDistance(Vector3 p) {
    return SkinDistance(p) - HairThickness(p);
}

Vector3 CastHair(float longitude, float latitude) {
    return CastField(longitude, latitude, HairDistance);
}

} // namespace

MeshPart BuildSkin() {
    const SkinLattice& s = Skin();
    MeshPart part;
    part.name = "Skin";
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    std::vector<std::uint32_t> index(s.positions.size(), UINT32_MAX);
    auto vertex = [&](int r, int c) {
        c = ((c % s.columns()) + s.columns()) % s.columns();
        const std::size_t k = static_cast<std::size_t>(r) * s.columns() + c;
        if (index[k] == UINT32_MAX)
            index[k] = part.AddVertex(s.positions[k], s.normals[k]);
        return index[k];
    };
    for (int r = 0; r + 1 < s.rows(); ++r)
        for (int c = 0; c < s.columns(); ++c)
            if (!s.InHole(r, c))
                part.AddQuad(vertex(r, c), vertex(r + 1, c), vertex(r + 1, c + 1), vertex(r, c + 1), skin);
    part.RemoveFacesWithCornersWhere([](Vector3 p) {
        return AboveHairline(p) > detail::SkinUnderHair || InsideNeck(p, detail::HiddenDepth);
    });
    return part;
}

MeshPart BuildHair() {
    MeshPart part;
    part.name = "Hair";
    const std::uint32_t hair = part.AddMaterial(HairMaterial());
    const int columns = detail::HairColumns;
    const std::vector<float> longitudes = WarpedSamples(
        columns, -Pi, Pi, false, [](float a) { return 1.0f + 0.6f * std::exp(-(a / 0.9f) * (a / 0.9f)); });
    const float crown = 1.5f;
    // Latitude, in one column, where the skin is a given height above the hairline.
    auto latitudeAt = [&](float longitude, float height) {
        float lo = -1.3f, hi = crown;
        for (int i = 0; i < 30; ++i) {
            const float mid = 0.5f * (lo + hi);
            (AboveHairline(CastSkin(longitude, mid)) > height ? hi : lo) = mid;
        }
        return 0.5f * (lo + hi);
    };
    // Rows follow the hairline: one tucked under the skin, one on the edge, then up to the crown.
    const int rows = detail::HairRows;
    std::vector<float> tucked(columns), edge(columns);
    for (int c = 0; c < columns; ++c) {
        tucked[c] = latitudeAt(longitudes[c], -0.05f);
        edge[c] = latitudeAt(longitudes[c], 0.004f);
    }
    const Lattice lattice = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
        float latitude;
        if (r == 0)
            latitude = tucked[c];
        else {
            const float s = static_cast<float>(r - 1) / (rows - 2);
            latitude = Mix(edge[c], crown, std::pow(s, 1.35f));
        }
        return CastHair(longitudes[c], latitude);
    });
    AddLatticeFaces(part, lattice, false, [&](int, int) { return static_cast<int>(hair); });
    const std::uint32_t top = part.AddVertex(CastHair(0.0f, Pi / 2));
    for (int c = 0; c < columns; ++c)
        part.AddTriangle(lattice.at(rows - 1, c), top, lattice.at(rows - 1, c + 1), hair);
    part.ComputeNormals();
    // The view's light comes from below, which would light the underside of the fringe brightest; the
    // vertex colours (which scale only the directly lit share) keep undersides dark and pick out the
    // crests of the locks instead.
    const Material m = HairMaterial();
    part.colors.resize(part.positions.size());
    for (std::size_t v = 0; v < part.positions.size(); ++v) {
        const Vector3 n = part.normals[v];
        const float under = 1.0f - 0.75f * Smoothstep(-0.1f, 0.7f, -n.y);
        const float crest =
            1.0f +
            0.35f * Smoothstep(0.0f, 0.03f, HairThickness(part.positions[v]) - HairBase(part.positions[v]));
        const float k = under * crest;
        part.colors[v] = {m.diffuse.r * k, m.diffuse.g * k, m.diffuse.b * k};
    }
    return part;
}

// ---------------------------------------------------------------------------------------------------
// Neck and shoulders: a lathe of rounded-rectangle sections, skin above the neckline, cloth below.

namespace {

struct Section {
    float y, rx, rz, cz, squareness;
};

// From inside the head down past the bottom of the view.
constexpr Section BodyProfile[] = {
    {-0.6f, 0.78f, 0.76f, 0.42f, 2.0f}, {-1.6f, 0.76f, 0.78f, 0.45f, 2.0f},
    {-2.4f, 0.8f, 0.82f, 0.42f, 2.0f},  {-2.85f, 0.95f, 0.9f, 0.4f, 2.1f},
    {-3.15f, 1.6f, 1.0f, 0.38f, 2.3f},  {-3.4f, 2.4f, 1.1f, 0.38f, 2.5f},
    {-3.7f, 2.95f, 1.2f, 0.4f, 2.7f},   {-4.1f, 3.2f, 1.28f, 0.42f, 2.8f},
    {-4.7f, 3.25f, 1.32f, 0.42f, 2.8f}, {-5.4f, 3.2f, 1.32f, 0.42f, 2.7f},
};
constexpr int BodySections = static_cast<int>(std::size(BodyProfile));
// The neckline sits between the third and fourth sections.
constexpr float NecklineSection = 2.85f;

// The section at a fractional section number (0 at the top).
Section SectionAt(float s) {
    const int k = std::clamp(static_cast<int>(s), 0, BodySections - 2);
    const float t = Smoothstep(0.0f, 1.0f, s - k) * 0.6f + (s - k) * 0.4f;
    const Section &a = BodyProfile[k], &b = BodyProfile[k + 1];
    return Section{Mix(a.y, b.y, s - k), Mix(a.rx, b.rx, t), Mix(a.rz, b.rz, t), Mix(a.cz, b.cz, t),
                   Mix(a.squareness, b.squareness, t)};
}

} // namespace

bool InsideNeck(Vector3 p, float margin) {
    // Above the neckline the neck is a plain lathe; find the section number of the point's height.
    const float top = BodyProfile[0].y, bottom = SectionAt(NecklineSection).y;
    if (p.y > top || p.y < bottom)
        return false;
    int k = 0;
    while (k + 2 < BodySections && p.y < BodyProfile[k + 1].y)
        ++k;
    const float s = k + (p.y - BodyProfile[k].y) / (BodyProfile[k + 1].y - BodyProfile[k].y);
    const Section sec = SectionAt(s);
    const float x = std::fabs(p.x) / std::max(0.01f, sec.rx - margin);
    const float z = std::fabs(p.z - sec.cz) / std::max(0.01f, sec.rz - margin);
    return std::pow(x, sec.squareness) + std::pow(z, sec.squareness) < 1.0f;
}

MeshPart BuildBody() {
    MeshPart part;
    part.name = "Body";
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    const std::uint32_t cloth = part.AddMaterial(ClothMaterial());
    const int steps = detail::BodyRowsPerSection;
    const int rows = (BodySections - 1) * steps + 1;
    const int columns = detail::BodyColumns;
    // Rows are counted from the top here (the lattice's own rows run upward); the neckline falls on one.
    const int necklineRow = static_cast<int>(std::lround(NecklineSection * steps));
    auto fromTop = [&](int latticeRow) { return rows - 1 - latticeRow; };
    const Lattice lattice = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
        const Section sec = SectionAt(static_cast<float>(fromTop(r)) / steps);
        const float a = 2.0f * Pi * c / columns; // 0 at the front, growing toward +x
        const float ca = -std::cos(a), sa = std::sin(a);
        const float e = 2.0f / sec.squareness;
        const float x = sec.rx * std::copysign(std::pow(std::fabs(sa), e), sa);
        const float z = sec.rz * std::copysign(std::pow(std::fabs(ca), e), ca);
        // The neckline dips at the front; the rows around it follow the dip.
        const float sectionsFromNeckline = static_cast<float>(std::abs(fromTop(r) - necklineRow)) / steps;
        const float dip = 0.35f * std::pow(std::max(0.0f, -ca), 2.0f) *
                          (1.0f - Smoothstep(0.0f, 1.5f, sectionsFromNeckline));
        return Vector3{x, sec.y - dip, sec.cz + z};
    });
    AddLatticeFaces(part, lattice, false, [&](int r, int) {
        // Cell r lies between lattice rows r and r + 1, that is below row fromTop(r + 1) from the top.
        return fromTop(r + 1) >= necklineRow ? static_cast<int>(cloth) : static_cast<int>(skin);
    });
    part.ComputeNormals();
    // A rolled collar along the neckline.
    {
        const std::uint32_t collar =
            part.AddMaterial(Material{"Collar", {0.18f, 0.28f, 0.35f}, 0, {}, {0.02f, 0.03f, 0.04f}});
        const int neckRow = fromTop(necklineRow);
        const int around = detail::CollarSegments;
        const float radius = 0.06f;
        std::vector<Vector3> centres(columns), outward(columns), across(columns);
        for (int c = 0; c < columns; ++c) {
            const Vector3 n = part.normals[lattice.at(neckRow, c)];
            const Vector3 t =
                part.positions[lattice.at(neckRow, c + 1)] - part.positions[lattice.at(neckRow, c - 1)];
            centres[c] = part.positions[lattice.at(neckRow, c)] + n * 0.025f;
            outward[c] = n;
            across[c] = Normalize(Cross(t, n));
        }
        const std::size_t first = part.faces.size();
        const Lattice tube = AddLatticeVertices(part, around + 1, columns, true, [&](int r, int c) {
            const float a = 2 * Pi * r / around;
            return centres[c] + (outward[c] * std::cos(a) + across[c] * std::sin(a)) * radius;
        });
        AddLatticeFaces(part, tube, false, [&](int, int) { return static_cast<int>(collar); });
        const Face probe = part.faces[first];
        const Vector3 fn = Cross(part.positions[probe[1]] - part.positions[probe[0]],
                                 part.positions[probe[2]] - part.positions[probe[0]]);
        const Vector3 mid =
            (part.positions[probe[0]] + part.positions[probe[1]] + part.positions[probe[2]]) * (1.0f / 3);
        if (Dot(fn, mid - centres[0]) < 0 && Dot(fn, mid - centres[1]) < 0)
            for (std::size_t f = first; f < part.faces.size(); ++f)
                std::swap(part.faces[f][1], part.faces[f][2]);
        for (int r = 0; r <= around; ++r)
            for (int c = 0; c < columns; ++c) {
                const std::uint32_t v = tube.at(r, c);
                part.normals[v] = Normalize(part.positions[v] - centres[c]);
            }
    }
    // Close the bottom so the bust looks finished when the avatar is turned.
    const Section& last = BodyProfile[BodySections - 1];
    const std::uint32_t centre = part.AddVertex({0, last.y, last.cz}, {0, -1, 0});
    for (int c = 0; c < columns; ++c)
        part.AddTriangle(lattice.at(0, c + 1), centre, lattice.at(0, c), cloth);
    // The top of the neck lies inside the head.
    part.RemoveFacesWithCornersWhere([](Vector3 p) { return SkinDistance(p) < -detail::HiddenDepth; });
    return part;
}

} // namespace morvane::rig
