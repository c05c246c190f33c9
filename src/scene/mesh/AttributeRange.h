#pragma once

#include <cstdint>

namespace morvane::mesh {

// One subset of a mesh whose faces are sorted by attribute: faces [faceStart, faceStart + faceCount)
// carry attributeId, and every index they use lies in [vertexStart, vertexStart + vertexCount).
// Only attribute ids that own faces have an entry, so the entry of id i is not always at position i.
struct AttributeRange {
    std::uint32_t attributeId = 0;
    std::uint32_t faceStart = 0;
    std::uint32_t faceCount = 0;
    std::uint32_t vertexStart = 0;
    std::uint32_t vertexCount = 0;
    friend bool operator==(const AttributeRange&, const AttributeRange&) = default;
};

} // namespace morvane::mesh
