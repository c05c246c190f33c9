#pragma once

#include "scene/mesh/MeshData.h"
#include "scene/xfile/XFile.h"

#include <array>
#include <string_view>
#include <vector>

namespace morvane::mesh::test {

// A fixture of tests/data/mesh, parsed; a read failure fails the test and gives an empty file.
xfile::XFile ReadFixture(std::string_view name);
// The named data object anywhere in the file; fails the test when absent.
const xfile::XObject& ObjectNamed(const xfile::XFile& file, std::string_view name);
// LoadMeshFromXof of the named object, which must succeed.
MeshData LoadFixtureMesh(std::string_view fixture, std::string_view meshName);

// A triangle as its corner positions, turned to start at its smallest corner so that triangles compare
// whatever corner they start with (winding is kept).
using Triangle = std::array<Vector3, 3>;
Triangle TriangleOf(const MeshData& mesh, std::uint32_t face);
void SortTriangles(std::vector<Triangle>& triangles);
// Every triangle of one attribute, sorted: what is drawn for that subset.
std::vector<Triangle> TrianglesOfAttribute(const MeshData& mesh, std::uint32_t attribute);

} // namespace morvane::mesh::test
