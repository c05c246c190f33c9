/*
 * Loads mesh fixtures for tests and turns meshes into triangle lists that can be compared.
 * ReadFixture parses a file from the mesh folder of the test data directory, and ObjectNamed finds
 * one data object in it. LoadFixtureMesh chains the two into LoadMeshFromXof. Each step records a
 * gtest failure and hands back an empty or placeholder value instead of stopping, so the later
 * steps still run and fail in turn. TriangleOf rotates each triangle to start at its smallest
 * corner, and SortTriangles orders the list, so two meshes compare equal regardless of face order
 * or starting corner.
 */
#include "MeshTestSupport.h"

#include "scene/mesh/MeshFromXof.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>

namespace morvane::mesh::test {

xfile::XFile ReadFixture(std::string_view name) {
    auto file = xfile::ReadXFileFromPath(std::filesystem::path(MORVANE_TEST_DATA_DIR) / "mesh" / name);
    if (!file) {
        ADD_FAILURE() << file.Error().message;
        return {};
    }
    return std::move(*file);
}

const xfile::XObject& ObjectNamed(const xfile::XFile& file, std::string_view name) {
    const xfile::XObject* object = file.FindObject(name);
    if (!object) {
        ADD_FAILURE() << "no object '" << name << "'";
        // A frame: any loader given it fails, so the test goes on failing rather than crashing.
        static const xfile::XObject placeholder(xfile::XTemplateRegistry::Defaults().Find("Frame"), "",
                                                std::nullopt);
        return placeholder;
    }
    return *object;
}

MeshData LoadFixtureMesh(std::string_view fixture, std::string_view meshName) {
    const xfile::XFile file = ReadFixture(fixture);
    auto mesh = LoadMeshFromXof(ObjectNamed(file, meshName));
    if (!mesh) {
        ADD_FAILURE() << mesh.Error().message;
        return {};
    }
    return std::move(*mesh);
}

namespace {

// Lexicographic on x, then y, then z: for example (0,5,0) sorts before (1,0,0).
bool Less(const Vector3& a, const Vector3& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}

} // namespace

Triangle TriangleOf(const MeshData& mesh, std::uint32_t face) {
    Triangle triangle;
    for (int k = 0; k < 3; ++k)
        triangle[k] = mesh.positions[mesh.indices[face * 3 + k]];
    // min_element picks the first of equal corners, and rotate keeps the cyclic order. Corners
    // B,A,C with A smallest become A,C,B, so the winding is kept.
    const auto smallest = std::min_element(triangle.begin(), triangle.end(), Less);
    std::rotate(triangle.begin(), smallest, triangle.end());
    return triangle;
}

void SortTriangles(std::vector<Triangle>& triangles) {
    // Compares corner by corner and returns false for equal triangles, which keeps the strict weak
    // ordering that std::sort needs.
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        for (int k = 0; k < 3; ++k) {
            if (Less(a[k], b[k]))
                return true;
            if (Less(b[k], a[k]))
                return false;
        }
        return false;
    });
}

std::vector<Triangle> TrianglesOfAttribute(const MeshData& mesh, std::uint32_t attribute) {
    std::vector<Triangle> triangles;
    // Relies on attributes holding at least one entry per face.
    for (std::uint32_t face = 0; face < mesh.FaceCount(); ++face)
        if (mesh.attributes[face] == attribute)
            triangles.push_back(TriangleOf(mesh, face));
    SortTriangles(triangles);
    return triangles;
}

} // namespace morvane::mesh::test
