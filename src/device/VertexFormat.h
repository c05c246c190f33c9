#pragma once
// Byte layout of a flexible vertex format: which fields a vertex carries and where each starts.
// Fields come in the platform's fixed order: position, blend weights, normal, diffuse colour, texture
// coordinates.

#include <cstdint>

namespace morvane {

struct VertexLayout {
    std::uint32_t format = 0;
    int blendWeights = 0;    // floats after the position (0..3)
    int normalOffset = -1;   // byte offsets, -1 when absent
    int diffuseOffset = -1;  // 32-bit ARGB
    int texCoordOffset = -1; // first (u, v) pair
    int texCoordSets = 0;
    int stride = 0;
    bool valid = false; // false for formats this device cannot draw (no position)
};

VertexLayout DescribeVertexFormat(std::uint32_t format);

} // namespace morvane
