#include "Head.h"

#include "Detail.h"

#include <cmath>

namespace morvane::rig {

// An ear: a shell shaped like a "C" with a rolled rim (helix), a ridge inside it and a bowl by the ear
// canal, its front edge sunk into the side of the head.
MeshPart BuildEars() {
    MeshPart part;
    part.name = "Ears";
    const std::uint32_t skin = part.AddMaterial(SkinMaterial());
    for (float side : {1.0f, -1.0f}) {
        const Vector3 origin{1.78f * side, 0.38f, 0.5f};
        const Vector3 out = Normalize(Vector3{side, 0.0f, -0.18f});
        const Vector3 up = Normalize(Vector3{0.0f, 1.0f, 0.18f});
        const Vector3 back = Normalize(Cross(out, up)) * side; // toward the back of the head
        const int columns = detail::EarColumns;
        const float front[] = {0.1f, 0.3f, 0.48f, 0.6f, 0.72f, 0.84f, 0.93f, 0.98f};
        const int frontRows = static_cast<int>(std::size(front));
        const int rimRows = 2, backRows = 3;
        const int rows = frontRows + rimRows + backRows;
        auto outline = [](float a, float& v, float& h) {
            v = 0.3f * std::cos(a) * (1.0f + 0.14f * std::sin(a)) + 0.03f;
            h = 0.6f * std::sin(a) + 0.02f * std::cos(a);
        };
        const Lattice lattice = AddLatticeVertices(part, rows, columns, true, [&](int r, int c) {
            const float a = 2 * Pi * c / columns;
            float v, h;
            outline(a, v, h);
            const float tilt = 0.3f * Smoothstep(-0.3f, 0.33f, v); // the back edge stands off the head
            float rho, w;
            if (r < frontRows) {
                rho = front[r];
                const float upper = Smoothstep(-0.3f, 0.4f, h);
                const float helix =
                    0.075f * Smoothstep(0.72f, 0.93f, rho) * (1 - Smoothstep(0.97f, 1.0f, rho));
                const float ridge = 0.035f * std::exp(-std::pow((rho - 0.58f) / 0.1f, 2.0f)) * upper;
                const float bowl = -0.1f * (1 - Smoothstep(0.1f, 0.55f, rho)) * (1 - 0.5f * upper);
                w = tilt * rho + helix + ridge + bowl + 0.02f;
            } else if (r < frontRows + rimRows) {
                const float k = static_cast<float>(r - frontRows + 1) / (rimRows + 1);
                rho = 1.0f + 0.03f * std::sin(Pi * k);
                w = tilt + 0.07f - 0.1f * k;
            } else {
                const float k = static_cast<float>(r - frontRows - rimRows + 1) / backRows;
                rho = Mix(0.97f, 0.35f, k);
                w = tilt * rho - 0.06f - 0.25f * k;
            }
            return origin + back * (v * rho) + up * (h * rho) + out * w;
        });
        const std::size_t firstFace = part.faces.size();
        AddLatticeFaces(part, lattice, false, [&](int, int) { return static_cast<int>(skin); });
        // Fan over the middle of the bowl.
        const std::uint32_t middle = part.AddVertex(origin + out * (-0.08f) + back * 0.03f);
        for (int c = 0; c < columns; ++c)
            part.AddTriangle(middle, lattice.at(0, c), lattice.at(0, c + 1), skin);
        // Keep the bowl side facing out: check one face of the front and flip the ear's faces if needed.
        const Face probe = part.faces[firstFace + static_cast<std::size_t>(8 * columns)];
        const Vector3 n = Cross(part.positions[probe[1]] - part.positions[probe[0]],
                                part.positions[probe[2]] - part.positions[probe[0]]);
        if (Dot(n, out) < 0)
            for (std::size_t f = firstFace; f < part.faces.size(); ++f)
                std::swap(part.faces[f][1], part.faces[f][2]);
    }
    part.ComputeNormals();
    // The front edge is sunk into the side of the head.
    part.RemoveFacesWithCornersWhere([](Vector3 p) { return SkinDistance(p) < -detail::HiddenDepth; });
    return part;
}

} // namespace morvane::rig
