/*
 * Decodes the flexible-vertex-format bits that meshes here accept. IsSupportedVertexFormat decides
 * acceptance, and the Has and BlendWeightCount queries read single fields. VertexSize combines
 * these to give the byte size of the interleaved layout. PositionFormatForBlendWeights builds the
 * position bits back from a weight count, and VertexFormatText formats a value for messages.
 */
#include "scene/mesh/VertexFormat.h"

#include "device/D3DConstants.h"

#include <cstdio>

namespace morvane::mesh {

namespace {

constexpr VertexFormat HeldBits =
    d3d::D3DFVF_POSITION_MASK | d3d::D3DFVF_NORMAL | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_TEXCOUNT_MASK;

} // namespace

bool IsSupportedVertexFormat(VertexFormat format) {
    // Any bit outside the held fields, such as specular or point size, refuses the format before
    // its position is looked at.
    if ((format & ~HeldBits) != 0)
        return false;
    const VertexFormat position = format & d3d::D3DFVF_POSITION_MASK;
    if (position != d3d::D3DFVF_XYZ && position != d3d::D3DFVF_XYZB1 && position != d3d::D3DFVF_XYZB2 &&
        position != d3d::D3DFVF_XYZB3)
        return false;
    const VertexFormat textureSets = (format & d3d::D3DFVF_TEXCOUNT_MASK) >> d3d::D3DFVF_TEXCOUNT_SHIFT;
    // The texture count field allows more sets, but only none or one is accepted.
    return textureSets <= 1;
}

int BlendWeightCount(VertexFormat format) {
    switch (format & d3d::D3DFVF_POSITION_MASK) {
    case d3d::D3DFVF_XYZB1:
        return 1;
    case d3d::D3DFVF_XYZB2:
        return 2;
    case d3d::D3DFVF_XYZB3:
        return 3;
    default:
        return 0;
    }
}

bool HasNormal(VertexFormat format) {
    return (format & d3d::D3DFVF_NORMAL) != 0;
}

bool HasDiffuse(VertexFormat format) {
    return (format & d3d::D3DFVF_DIFFUSE) != 0;
}

bool HasTexCoord(VertexFormat format) {
    // Any nonzero count is treated as one pair. That matches every format IsSupportedVertexFormat
    // accepts.
    return (format & d3d::D3DFVF_TEXCOUNT_MASK) != 0;
}

std::size_t VertexSize(VertexFormat format) {
    if (!IsSupportedVertexFormat(format))
        return 0;
    // Example: 0x112 (position, normal, one texture pair) gives 12 + 0 + 12 + 8 = 32 bytes.
    std::size_t size = 3 * sizeof(float) + BlendWeightCount(format) * sizeof(float);
    if (HasNormal(format))
        size += 3 * sizeof(float);
    if (HasDiffuse(format))
        size += sizeof(std::uint32_t);
    if (HasTexCoord(format))
        size += 2 * sizeof(float);
    return size;
}

VertexFormat PositionFormatForBlendWeights(int weightCount) {
    switch (weightCount) {
    case 1:
        return d3d::D3DFVF_XYZB1;
    case 2:
        return d3d::D3DFVF_XYZB2;
    case 3:
        return d3d::D3DFVF_XYZB3;
    // Counts outside 1 to 3, including 4 and negative ones, fall back to a plain position with no
    // weights.
    default:
        return d3d::D3DFVF_XYZ;
    }
}

std::string VertexFormatText(VertexFormat format) {
    // 16 chars hold "0x", eight hex digits of a 32-bit value and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", format);
    return text;
}

} // namespace morvane::mesh
