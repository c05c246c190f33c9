#include "Mouth.h"

#include "Detail.h"
#include "Head.h"

#include <algorithm>
#include <cmath>

namespace morvane::rig {

namespace {

Material InnerLipMaterial() {
    return {"InnerLip", {0.56f, 0.26f, 0.27f}, 0, {}, {0.05f, 0.02f, 0.02f}};
}
Material MouthInsideMaterial() {
    return {"MouthInside", {0.2f, 0.06f, 0.07f}, 0, {}, {0.02f, 0.0f, 0.0f}};
}
Material TeethMaterial() {
    return {"Teeth", {0.55f, 0.54f, 0.5f}, 0, {}, {0.14f, 0.14f, 0.13f}};
}
Material GumMaterial() {
    return {"Gum", {0.6f, 0.3f, 0.32f}, 0, {}, {0.05f, 0.02f, 0.02f}};
}
Material TongueMaterial() {
    return {"Tongue", {0.62f, 0.3f, 0.32f}, 0, {}, {0.06f, 0.02f, 0.02f}};
}

// Mouth coordinates: u to the right and v up, scaled so that near the mouth one step is about one unit on
// the face. They are angles from the cast centre, so the head's lattice lines are straight in them.
struct MouthSpace {
    float radius = 1, latitude = 0;
    MouthSpace() {
        float longitude = 0;
        AnglesOf(Landmarks::MouthCentre, longitude, latitude);
        radius = Length(Landmarks::MouthCentre - Landmarks::CastCentre);
    }
    Vector3 Skin(float u, float v) const { return CastSkin(u / radius, latitude + v / radius); }
    float U(float longitude) const { return longitude * radius; }
    float V(float lat) const { return (lat - latitude) * radius; }
};

const MouthSpace& Space() {
    static const MouthSpace space;
    return space;
}

void FlipFaces(MeshPart& part, std::size_t first) {
    for (std::size_t f = first; f < part.faces.size(); ++f)
        std::swap(part.faces[f][1], part.faces[f][2]);
}

// Teeth of one jaw: a band bent along the dental arch with a rounded biting edge and small notches
// between the teeth.
MeshPart BuildTeeth(bool upper, float frontZ, float edgeY, const std::string& name) {
    MeshPart part;
    part.name = name;
    const std::uint32_t teeth = part.AddMaterial(TeethMaterial());
    const std::uint32_t gum = part.AddMaterial(GumMaterial());
    const float halfSpan = upper ? 0.47f : 0.42f;
    const float height = upper ? 0.34f : 0.3f;
    const float thickness = 0.07f;
    const float dir = upper ? 1.0f : -1.0f; // from the edge toward the gum
    auto archZ = [&](float x) { return frontZ + (upper ? 1.05f : 1.2f) * x * x; };
    auto archNormal = [&](float x) { return Normalize(Vector3{(upper ? 2.1f : 2.4f) * x, 0, -1}); };
    const float bounds[] = {0.0f, 0.118f, 0.215f, 0.305f, 0.39f};
    // Columns on every notch between two teeth and halfway between notches, so that each tooth shows
    // with the fewest columns.
    std::vector<float> columnX{-halfSpan, halfSpan};
    for (std::size_t i = 0; i < std::size(bounds); ++i) {
        const float next = i + 1 < std::size(bounds) ? bounds[i + 1] : halfSpan;
        for (float x : {bounds[i], 0.5f * (bounds[i] + next)})
            if (x < halfSpan) {
                columnX.push_back(x);
                if (x > 0)
                    columnX.push_back(-x);
            }
    }
    std::sort(columnX.begin(), columnX.end());
    columnX.erase(std::unique(columnX.begin(), columnX.end()), columnX.end());
    const int columns = static_cast<int>(columnX.size());
    auto edge = [&](float x) {
        float notch = 0;
        for (float b : bounds)
            notch = std::max(notch, std::exp(-std::pow((std::fabs(x) - b) / 0.016f, 2.0f)));
        const float t = x / halfSpan;
        return edgeY + dir * (0.055f * t * t + 0.022f * notch);
    };
    // Rows: front face from the gum down to the edge, round the edge, back face up again.
    const float frontRows[] = {1.0f, 0.55f, 0.2f, 0.0f};
    const int nFront = static_cast<int>(std::size(frontRows));
    const float roundAngles[] = {0.8f, 1.57f, 2.35f};
    const int nRound = static_cast<int>(std::size(roundAngles));
    const float backRows[] = {0.0f, 1.0f};
    const int nBack = static_cast<int>(std::size(backRows));
    const int rows = nFront + nRound + nBack;
    const float radius = thickness * 0.5f;
    const Lattice lattice = AddLatticeVertices(part, rows, columns, false, [&](int r, int c) {
        const float x = columnX[c];
        const Vector3 n = archNormal(x);
        const Vector3 front{x, 0, archZ(x)};
        const float e = edge(x);
        auto up = [&](float fraction) {
            return Vector3{0, e + dir * (radius + (height - radius) * fraction), 0};
        };
        if (r < nFront)
            return front + up(frontRows[r]);
        if (r < nFront + nRound) {
            const float a = roundAngles[r - nFront];
            const Vector3 centre = front - n * radius + up(0);
            return centre + n * (radius * std::cos(a)) + Vector3{0, -dir * radius * std::sin(a), 0};
        }
        return front - n * thickness + up(backRows[r - nFront - nRound]);
    });
    const std::size_t first = part.faces.size();
    AddLatticeFaces(part, lattice, false, [&](int r, int) { return static_cast<int>(r == 0 ? gum : teeth); });
    // Front faces must face the viewer (the probe is in the middle of the front's last row of cells).
    const Face probe =
        part.faces[first + static_cast<std::size_t>((nFront - 2) * (columns - 1) * 2 + columns)];
    if (Cross(part.positions[probe[1]] - part.positions[probe[0]],
              part.positions[probe[2]] - part.positions[probe[0]])
            .z > 0)
        FlipFaces(part, first);
    part.ComputeNormals();
    return part;
}

MeshPart BuildTongue(const MouthShape& shape, float frontZ, float restY) {
    MeshPart part;
    part.name = "Tongue";
    const std::uint32_t tongue = part.AddMaterial(TongueMaterial());
    const int columns = detail::TongueColumns, rows = detail::TongueRows;
    auto centreLine = [&](float t) {
        return Vector3{0, restY + 0.05f * t + 0.16f * shape.tongueBack * Smoothstep(0.35f, 0.85f, t),
                       frontZ + 0.13f + 0.8f * t};
    };
    const float pivotT = 0.45f;
    const Vector3 pivot = centreLine(pivotT);
    const Lattice lattice = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
        float t = static_cast<float>(r) / (rows - 1);
        t = t * t * 0.5f + t * 0.5f;
        const float round = std::sqrt(std::max(0.02f, 1 - std::pow(1 - std::min(t / 0.16f, 1.0f), 2.0f)));
        const float phi = 2 * Pi * c / columns;
        const float w = 0.27f * round * (0.72f + 0.28f * Smoothstep(0.0f, 0.5f, t)), h = 0.09f * round;
        const float s = std::sin(phi);
        Vector3 p =
            centreLine(t) + Vector3{w * std::cos(phi),
                                    h * s * (s > 0 ? 1.0f : 0.5f) -
                                        0.03f * (1 - std::fabs(std::cos(phi))) * (s > 0 ? -0.5f : 0.0f),
                                    0};
        // A shallow groove along the middle of the top.
        if (s > 0)
            p.y -=
                0.02f * std::exp(-std::pow(std::cos(phi) / 0.25f, 2.0f)) * round * Smoothstep(0.2f, 0.5f, t);
        const float bend = shape.tongueUp * 1.15f * Smoothstep(pivotT, 0.0f, t);
        if (bend > 0)
            p = RotateAbout(p, pivot, {1, 0, 0}, bend);
        return p + Vector3{0, 0.1f * shape.tongueOut, -0.24f * shape.tongueOut};
    });
    const std::size_t first = part.faces.size();
    AddLatticeFaces(part, lattice, false, [&](int, int) { return static_cast<int>(tongue); });
    // The tip: a fan closing the first ring.
    const std::uint32_t tip =
        part.AddVertex(centreLine(0) + Vector3{0, 0.1f * shape.tongueOut, -0.24f * shape.tongueOut - 0.01f});
    for (int c = 0; c < columns; ++c)
        part.AddTriangle(tip, lattice.at(0, c), lattice.at(0, c + 1), tongue);
    // The top of the tongue must face up (the probe is a quarter turn round, toward the back).
    const Face probe =
        part.faces[first + static_cast<std::size_t>((rows / 2) * columns * 2 + columns / 4 * 2)];
    if (Cross(part.positions[probe[1]] - part.positions[probe[0]],
              part.positions[probe[2]] - part.positions[probe[0]])
            .y < 0)
        FlipFaces(part, first);
    part.ComputeNormals();
    return part;
}

} // namespace

std::vector<MeshPart> BuildMouth(const MouthShape& shape) {
    const MouthSpace& space = Space();
    MeshPart part;
    part.name = "Mouth";
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    const std::uint32_t lips = part.AddMaterial(LipMaterial());
    const std::uint32_t innerLip = part.AddMaterial(InnerLipMaterial());
    const std::uint32_t inside = part.AddMaterial(MouthInsideMaterial());

    // The hole's border in mouth space, and the rectangle it makes there.
    const HoleBorder border = BorderOf(Skin().mouth, space.latitude);
    float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
    for (std::size_t i = 0; i < border.positions.size(); ++i) {
        const float u = space.U(border.longitudes[i]), v = space.V(border.latitudes[i]);
        uMin = std::min(uMin, u), uMax = std::max(uMax, u), vMin = std::min(vMin, v),
        vMax = std::max(vMax, v);
    }
    const float inset = 0.04f;
    uMin += inset, uMax -= inset, vMin += inset, vMax -= inset;
    auto toRectangle = [&](float du, float dv) { // from the mouth centre along (du, dv) to the inset border
        float s = 1e9f;
        if (du > 1e-6f)
            s = std::min(s, uMax / du);
        if (du < -1e-6f)
            s = std::min(s, uMin / du);
        if (dv > 1e-6f)
            s = std::min(s, vMax / dv);
        if (dv < -1e-6f)
            s = std::min(s, vMin / dv);
        return std::pair<float, float>{du * s, dv * s};
    };

    // Ring layout, inside of the mouth first.
    const float pouch[] = {1.0f, 0.55f, 0.25f};
    const float roll[] = {0.08f, 0.03f};
    const float vermilion[] = {0.2f, 0.5f, 0.8f, 1.0f};
    const float skinRings[] = {0.06f, 0.2f, 0.4f, 0.65f, 1.0f};
    const int nPouch = static_cast<int>(std::size(pouch)), nRoll = static_cast<int>(std::size(roll));
    const int nVermilion = static_cast<int>(std::size(vermilion)),
              nSkin = static_cast<int>(std::size(skinRings));
    const int contactRow = nPouch + nRoll;
    const int rows = contactRow + 1 + nVermilion + nSkin;
    const int columns = detail::MouthColumns;

    const float W = shape.width;
    const float stretch = Mix(1.0f, std::sqrt(0.5f / W), 0.7f);
    const float thickScale = stretch * (1 - 0.3f * shape.press) * (1 + 0.15f * shape.pucker);
    const float exponentUp = Mix(0.85f, 0.3f, shape.squareness);
    const float exponentDown = Mix(0.9f, 0.35f, shape.squareness);
    const Vector3 mouthSkin = space.Skin(0, 0);

    struct Column {
        float ca, sa;
        float cu, cv; // contact point
        float bu, bv; // lip border
        float ou, ov; // outer ring
        float t;      // across the mouth, -1 .. 1
    };
    std::vector<Column> cols(columns);
    for (int c = 0; c < columns; ++c) {
        Column& k = cols[c];
        const float alpha = -2 * Pi * c / columns; // clockwise from the right corner
        k.ca = std::cos(alpha), k.sa = std::sin(alpha);
        const float x = W * k.ca;
        k.t = k.ca;
        const float line = shape.cornerLift * std::pow(std::fabs(k.t), 3.0f);
        if (k.sa >= 0)
            k.cv = line + shape.upperOpen * std::pow(k.sa, exponentUp);
        else
            k.cv = line - shape.lowerOpen * std::pow(-k.sa, exponentDown);
        k.cu = x;
        const float t2 = std::min(1.0f, k.t * k.t);
        float thick;
        if (k.sa >= 0) {
            const float at = std::fabs(k.t);
            const float bow = 1 - 0.16f * std::exp(-std::pow(at / 0.12f, 2.0f)) +
                              0.07f * std::exp(-std::pow((at - 0.27f) / 0.12f, 2.0f));
            thick = 0.14f * shape.upperThick * std::pow(1 - t2, 0.55f) * bow;
        } else {
            thick = -0.165f * shape.lowerThick * std::pow(1 - t2, 0.48f);
        }
        thick *= thickScale;
        k.bu = (W + 0.05f) * k.ca;
        k.bv = k.cv + thick + 0.012f * k.sa;
        const auto [ou, ov] = toRectangle(k.bu, k.bv);
        k.ou = ou, k.ov = ov;
    }

    // How far the lips stand off the skin, from the lip edge (f = 0) to their border (f = 1): full in the
    // middle of each lip, thinning to nothing at the corners.
    auto lipOffset = [&](float f, float t, bool upperLip) {
        const float taper = std::pow(std::max(0.0f, 1 - t * t), 0.5f);
        const float depth = (upperLip ? 0.075f : 0.095f) * (upperLip ? shape.upperThick : shape.lowerThick);
        const float body = (0.5f + 0.5f * std::sin(Pi * std::min(1.0f, f * 1.1f))) * (1 - f * f * f);
        return 0.012f + depth * taper * body * (1 - 0.4f * shape.press);
    };

    const Lattice lattice = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
        const Column& k = cols[c];
        const bool upperLip = k.sa > 0;
        const float lowerness = Smoothstep(0.0f, 0.85f, -k.sa);
        float jw = k.sa >= 0 ? 0.22f * (1 - Smoothstep(0.0f, 0.45f, k.sa)) : 0.22f + 0.78f * lowerness;
        float u, v, off, protrude;
        float lipness; // 1 on the lips, fading over the skin
        if (r > contactRow + nVermilion) {
            const float f = skinRings[r - contactRow - nVermilion - 1];
            u = Mix(k.bu, k.ou, f), v = Mix(k.bv, k.ov, f);
            off = 0.012f * (1 - Smoothstep(0.0f, 0.25f, f));
            lipness = 1 - Smoothstep(0.0f, 1.0f, f);
            jw *= k.sa >= 0 ? (1 - Smoothstep(0.0f, 0.4f, f)) : (1 - Smootherstep(0.3f, 1.0f, f));
            protrude = lipness;
        } else if (r >= contactRow) {
            const float f = r == contactRow ? 0.0f : vermilion[r - contactRow - 1];
            u = Mix(k.cu, k.bu, f), v = Mix(k.cv, k.bv, f);
            off = lipOffset(f, k.t, upperLip);
            lipness = 1;
            protrude = 1;
        } else {
            u = k.cu, v = k.cv;
            off = lipOffset(0, k.t, upperLip);
            lipness = 1;
            protrude = 1;
        }
        Vector3 p = space.Skin(u, v);
        const Vector3 n = SkinGradient(p);
        p += n * off;
        // Lips pushed forward when gathered, corners drawn back when spread.
        p += Vector3{0, 0, -0.065f * shape.pucker * protrude};
        const float corner = std::pow(std::fabs(k.ca), 2.0f) * lipness;
        p += Vector3{0, 0, shape.cornerBack * corner};
        // Cheeks rise beside a smile.
        if (r > contactRow + nVermilion) {
            const float f = skinRings[r - contactRow - nVermilion - 1];
            const float bump = std::exp(-std::pow((f - 0.5f) / 0.25f, 2.0f)) *
                               std::pow(std::fabs(k.ca), 1.2f) * Smoothstep(-1.0f, 1.0f, k.sa);
            p += n * (0.05f * shape.cheek * bump);
        }
        // The lower lip drawn up and back under the upper teeth.
        if (k.sa < 0 && r <= contactRow + nVermilion) {
            const float f = r >= contactRow ? (r == contactRow ? 0.0f : vermilion[r - contactRow - 1]) : 0.0f;
            const float w = shape.tuck * lowerness * (1 - 0.6f * f);
            p += Vector3{0, 0.07f * w, 0.15f * w};
        }
        p += Vector3{0, 0, 0.03f * shape.press * lipness * (r <= contactRow ? 1.0f : 0.5f)};
        // Inside the mouth: the lip edge rolls in, then the pouch of the mouth reaches back.
        if (r < contactRow) {
            const float d = r < nPouch ? pouch[r] : roll[r - nPouch];
            const float vertical = (k.sa >= 0 ? 1.0f : -1.0f) * std::pow(std::fabs(k.sa), 0.35f);
            if (r >= nPouch) {
                p += Vector3{0, vertical * 0.35f * d, 0.8f * d};
            } else {
                const float reach = vertical >= 0 ? 0.3f : 0.36f;
                const float widen = 1 + 0.2f * Smoothstep(0.1f, 0.4f, d) - 0.5f * Smoothstep(0.45f, 1.0f, d);
                p.x *= widen;
                p += Vector3{0, vertical * (0.07f + reach * Smoothstep(0.1f, 0.45f, d)),
                             0.075f + 0.6f * (d - 0.1f) / 0.9f};
            }
        }
        if (jw > 0 && shape.jaw != 0)
            p = RotateAbout(p, Landmarks::JawPivot, {1, 0, 0}, -shape.jaw * jw);
        return p;
    });
    // Lips that meet along their whole edge hide the inside of the mouth from every side.
    const bool sealed = shape.jaw <= 0 && shape.upperOpen <= 0 && shape.lowerOpen <= 0 && shape.tuck <= 0;
    AddLatticeFaces(part, lattice, false, [&](int r, int) {
        if (sealed && r < contactRow)
            return -1;
        if (r < nPouch)
            return static_cast<int>(inside);
        if (r < contactRow)
            return static_cast<int>(innerLip);
        if (r < contactRow + nVermilion)
            return static_cast<int>(lips);
        return static_cast<int>(skin);
    });
    // Close the back of the pouch.
    if (!sealed) {
        Vector3 back{};
        for (int c = 0; c < columns; ++c)
            back += part.positions[lattice.at(0, c)];
        back = back * (1.0f / columns) + Vector3{0, 0, 0.05f};
        const std::uint32_t backVertex = part.AddVertex(back);
        for (int c = 0; c < columns; ++c)
            part.AddTriangle(backVertex, lattice.at(0, c), lattice.at(0, c + 1), inside);
    }

    // Stitch the outer ring to the head's border.
    std::vector<std::uint32_t> rim;
    std::vector<float> rimLongitude, rimLatitude;
    for (int c = 0; c < columns; ++c) {
        rim.push_back(lattice.at(rows - 1, c));
        rimLongitude.push_back(cols[c].ou / space.radius);
        rimLatitude.push_back(space.latitude + cols[c].ov / space.radius);
    }
    StitchToBorder(part, border, rim, rimLongitude, rimLatitude, 0.0f, space.latitude, skin);

    const auto borderFirst = static_cast<std::uint32_t>(part.positions.size() - border.positions.size());
    part.ComputeNormals(0, borderFirst);
    // Where the skin is left as the head has it, use the head's own normals so the seam cannot show.
    for (int r = contactRow + nVermilion + 1; r < rows; ++r) {
        const float f = skinRings[r - contactRow - nVermilion - 1];
        const float keep = Smoothstep(0.8f, 1.0f, f);
        for (int c = 0; c < columns; ++c) {
            const std::uint32_t i = lattice.at(r, c);
            part.normals[i] = Normalize(Lerp(part.normals[i], SkinGradient(part.positions[i]), keep));
        }
    }

    part.RemoveUnusedVertices();
    // A closed mouth hides teeth and tongue from every side, so they are left out of it.
    if (shape.jaw <= 0 && shape.upperOpen <= 0 && shape.lowerOpen <= 0)
        return {part};
    // Teeth and tongue. The upper teeth belong to the skull and stay put; the lower ones and the tongue
    // ride on the jaw.
    const float upperFrontZ = mouthSkin.z + 0.2f;
    MeshPart upperTeeth = BuildTeeth(true, upperFrontZ, mouthSkin.y - 0.035f, "UpperTeeth");
    MeshPart lowerTeeth = BuildTeeth(false, upperFrontZ + 0.055f, mouthSkin.y - 0.05f, "LowerTeeth");
    MeshPart tongue = BuildTongue(shape, upperFrontZ + 0.04f, mouthSkin.y - 0.13f);
    for (Vector3& p : lowerTeeth.positions)
        p = RotateAbout(p, Landmarks::JawPivot, {1, 0, 0}, -shape.jaw);
    for (Vector3& p : tongue.positions)
        p = RotateAbout(p, Landmarks::JawPivot, {1, 0, 0}, -shape.jaw);
    lowerTeeth.ComputeNormals();
    tongue.ComputeNormals();
    return {part, upperTeeth, lowerTeeth, tongue};
}

} // namespace morvane::rig
