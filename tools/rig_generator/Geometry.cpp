/*
 * Implements the mesh-part operations and the lattice, zipper and sampling helpers. Positions,
 * normals and (when present) colours are parallel per-vertex arrays, and faces and faceMaterials
 * are parallel per-face arrays; every method that adds or removes entries keeps each pair in step
 * and remaps indices. Surfaces are built by adding a lattice's vertices first and its faces
 * second, then normals are computed, then hidden faces may be removed.
 */
#include "Geometry.h"

#include <algorithm>

namespace morvane::rig {

Vector3 RotateAbout(Vector3 p, Vector3 pivot, Vector3 axis, float angle) {
    // Rodrigues' formula, right-handed about the axis in this frame's own terms.
    const Vector3 k = Normalize(axis);
    const Vector3 v = p - pivot;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 r = v * c + Cross(k, v) * s + k * (Dot(k, v) * (1 - c));
    return pivot + r;
}

std::uint32_t MeshPart::AddVertex(Vector3 position, Vector3 normal) {
    positions.push_back(position);
    normals.push_back(normal);
    // Once a part has colours, each new vertex copies the last colour, so the arrays stay the same
    // length. A part without colours keeps none.
    if (!colors.empty())
        colors.push_back(colors.back());
    return static_cast<std::uint32_t>(positions.size() - 1);
}

std::uint32_t MeshPart::AddMaterial(const Material& material) {
    // The first entry with the same name is returned, and the rest of the new material is ignored.
    for (std::size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == material.name)
            return static_cast<std::uint32_t>(i);
    materials.push_back(material);
    return static_cast<std::uint32_t>(materials.size() - 1);
}

void MeshPart::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t material) {
    // Only repeated indices are dropped, such as a wrapped column meeting itself; a triangle with
    // distinct but coincident corners is kept.
    if (a == b || b == c || a == c)
        return;
    faces.push_back({a, b, c});
    faceMaterials.push_back(material);
}

void MeshPart::AddQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                       std::uint32_t material) {
    // On a tie the a–c diagonal is used. Both splits keep the corner order a, b, c, d, so the
    // winding is unchanged.
    if (Length(positions[a] - positions[c]) <= Length(positions[b] - positions[d])) {
        AddTriangle(a, b, c, material);
        AddTriangle(a, c, d, material);
    } else {
        AddTriangle(a, b, d, material);
        AddTriangle(b, c, d, material);
    }
}

void MeshPart::Append(const MeshPart& other) {
    const auto base = static_cast<std::uint32_t>(positions.size());
    // If only the other part has colours, this part's existing vertices are given white first. If
    // only this part has them, the appended vertices are padded with white.
    if (!other.colors.empty() && colors.empty())
        colors.assign(positions.size(), RgbColor{1, 1, 1});
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    if (!colors.empty()) {
        if (other.colors.empty())
            colors.resize(positions.size(), RgbColor{1, 1, 1});
        else
            colors.insert(colors.end(), other.colors.begin(), other.colors.end());
    }
    // Maps each of the other part's material indices to this part's index for the same name.
    std::vector<std::uint32_t> remap;
    for (const Material& m : other.materials)
        remap.push_back(AddMaterial(m));
    for (std::size_t f = 0; f < other.faces.size(); ++f) {
        const Face& face = other.faces[f];
        // The other part's vertex indices are shifted by this part's old vertex count.
        faces.push_back({face[0] + base, face[1] + base, face[2] + base});
        faceMaterials.push_back(remap[other.faceMaterials[f]]);
    }
}

void MeshPart::ComputeNormals(std::uint32_t first, std::uint32_t end) {
    end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(positions.size()));
    std::vector<Vector3> sum(positions.size());
    for (const Face& f : faces) {
        // The cross product is left unnormalised; its length is twice the triangle's area, so
        // larger faces weigh more.
        const Vector3 n = Cross(positions[f[1]] - positions[f[0]], positions[f[2]] - positions[f[0]]);
        for (std::uint32_t v : f)
            sum[v] += n;
    }
    // Every face adds to its corners, but only normals in [first, end) are written, so the
    // vertices of an earlier surface keep theirs.
    for (std::uint32_t v = first; v < end; ++v)
        normals[v] = Normalize(sum[v]);
}

void MeshPart::Translate(Vector3 offset) {
    for (Vector3& p : positions)
        p += offset;
}

void MeshPart::RemoveFacesWithCornersWhere(const std::function<bool(Vector3)>& hidden) {
    std::vector<char> isHidden(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v)
        isHidden[v] = hidden(positions[v]);
    std::size_t kept = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        // A face is dropped only when all three corners pass the test. A face with a single
        // visible corner stays, so an outline that crosses into a solid keeps its border
        // triangles.
        if (isHidden[face[0]] && isHidden[face[1]] && isHidden[face[2]])
            continue;
        faces[kept] = face;
        faceMaterials[kept] = faceMaterials[f];
        ++kept;
    }
    faces.resize(kept);
    faceMaterials.resize(kept);
    RemoveUnusedVertices();
}

void MeshPart::RemoveUnusedVertices() {
    constexpr std::uint32_t Unused = UINT32_MAX;
    std::vector<std::uint32_t> remap(positions.size(), Unused);
    // First pass: any vertex used by a face is marked.
    for (const Face& face : faces)
        for (std::uint32_t v : face)
            remap[v] = 0;
    std::uint32_t next = 0;
    // Kept vertices are numbered in their original order. Because next never exceeds v, copying
    // forward in place overwrites only entries already read.
    for (std::size_t v = 0; v < positions.size(); ++v) {
        if (remap[v] == Unused)
            continue;
        remap[v] = next;
        positions[next] = positions[v];
        normals[next] = normals[v];
        if (!colors.empty())
            colors[next] = colors[v];
        ++next;
    }
    positions.resize(next);
    normals.resize(next);
    if (!colors.empty())
        colors.resize(next);
    for (Face& face : faces)
        for (std::uint32_t& v : face)
            v = remap[v];
}

void MeshPart::GroupFacesByMaterial() {
    std::vector<std::size_t> order(faces.size());
    for (std::size_t f = 0; f < order.size(); ++f)
        order[f] = f;
    // The stable sort keeps faces of the same material in their earlier order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return faceMaterials[a] < faceMaterials[b]; });
    std::vector<Face> sortedFaces;
    std::vector<std::uint32_t> sortedMaterials;
    sortedFaces.reserve(faces.size());
    sortedMaterials.reserve(faces.size());
    for (std::size_t f : order) {
        sortedFaces.push_back(faces[f]);
        sortedMaterials.push_back(faceMaterials[f]);
    }
    faces = std::move(sortedFaces);
    faceMaterials = std::move(sortedMaterials);
}

Lattice AddLatticeVertices(MeshPart& part, int rows, int columns, bool wrapColumns,
                           const std::function<Vector3(int row, int column)>& position) {
    Lattice lattice;
    lattice.rows = rows;
    lattice.columns = columns;
    lattice.wrapColumns = wrapColumns;
    // Vertices are added row by row, each row's columns in ascending order, so the callback is
    // called in that order too.
    lattice.index.reserve(static_cast<std::size_t>(rows) * columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            lattice.index.push_back(part.AddVertex(position(r, c)));
    return lattice;
}

void AddLatticeFaces(MeshPart& part, const Lattice& lattice, bool flip,
                     const std::function<int(int row, int column)>& material) {
    // A wrapping lattice has one more cell per row, which joins the last column back to column 0
    // through at's wrap.
    const int cellColumns = lattice.wrapColumns ? lattice.columns : lattice.columns - 1;
    for (int r = 0; r + 1 < lattice.rows; ++r)
        for (int c = 0; c < cellColumns; ++c) {
            // Without a callback every cell gets material 0.
            const int m = material ? material(r, c) : 0;
            if (m < 0)
                continue;
            const std::uint32_t a = lattice.at(r, c), b = lattice.at(r + 1, c), cc = lattice.at(r + 1, c + 1),
                                d = lattice.at(r, c + 1);
            // The flipped order a, d, cc, b reverses the winding of both triangles.
            if (flip)
                part.AddQuad(a, d, cc, b, static_cast<std::uint32_t>(m));
            else
                part.AddQuad(a, b, cc, d, static_cast<std::uint32_t>(m));
        }
}

void Zip(MeshPart& part, const std::vector<std::uint32_t>& upper, const std::vector<float>& upperParameter,
         const std::vector<std::uint32_t>& lower, const std::vector<float>& lowerParameter, bool closed,
         std::uint32_t material) {
    std::vector<std::uint32_t> u = upper, l = lower;
    std::vector<float> up = upperParameter, lp = lowerParameter;
    // The first vertex is repeated at the end, so each line closes on its start.
    if (closed) {
        u.push_back(u.front());
        up.push_back(1.0f + up.front());
        l.push_back(l.front());
        lp.push_back(1.0f + lp.front());
    }
    // Each step closes a triangle with one new diagonal; of the two possible, the shorter one. Following
    // the parameters alone would stretch slivers across curved skin wherever the two lines are spaced
    // very differently (a coarse border against a fine ring), and such slivers fold over.
    auto diagonal = [&](std::uint32_t a, std::uint32_t b) {
        return Length(part.positions[a] - part.positions[b]);
    };
    std::size_t i = 0, j = 0;
    // Each pass adds one triangle and advances one line, so the loop ends after (|u| − 1) + (|l| −
    // 1) steps. Once one line reaches its end, only the other advances.
    while (i + 1 < u.size() || j + 1 < l.size()) {
        // On equal lengths the upper line advances.
        const bool advanceUpper =
            j + 1 >= l.size() || (i + 1 < u.size() && diagonal(u[i + 1], l[j]) <= diagonal(u[i], l[j + 1]));
        if (advanceUpper) {
            part.AddTriangle(u[i], u[i + 1], l[j], material);
            ++i;
        } else {
            part.AddTriangle(u[i], l[j + 1], l[j], material);
            ++j;
        }
    }
}

std::vector<float> WarpedSamples(int count, float from, float to, bool includeEnd,
                                 const std::function<float(float)>& density) {
    const int steps = 4096;
    // Running sums of the density at the midpoints of 4096 equal cells.
    std::vector<float> cumulative(steps + 1, 0.0f);
    for (int s = 0; s < steps; ++s) {
        const float x = from + (to - from) * (s + 0.5f) / steps;
        cumulative[s + 1] = cumulative[s] + density(x);
    }
    std::vector<float> samples;
    // With includeEnd the last sample lands on `to`; without it, the samples stop one interval
    // short, for ranges that wrap. For example, count 4 over 0..1 with constant density gives 0,
    // 1/3, 2/3, 1, or 0, 0.25, 0.5, 0.75.
    const int intervals = includeEnd ? count - 1 : count;
    for (int k = 0; k < count; ++k) {
        const float target = cumulative[steps] * k / static_cast<float>(intervals);
        auto it = std::lower_bound(cumulative.begin(), cumulative.end(), target);
        // lower_bound finds the first sum at or above the target. The index is kept within
        // 1..steps so that both neighbouring sums exist; the target 0 therefore maps to `from`.
        std::size_t s = static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, it - cumulative.begin()));
        if (s > static_cast<std::size_t>(steps))
            s = steps;
        const float c0 = cumulative[s - 1], c1 = cumulative[s];
        // Interpolates linearly within the cell. A cell with zero density gives t = 0, its start.
        const float t = c1 > c0 ? (target - c0) / (c1 - c0) : 0.0f;
        samples.push_back(from + (to - from) * (static_cast<float>(s - 1) + t) / steps);
    }
    return samples;
}

} // namespace morvane::rig
