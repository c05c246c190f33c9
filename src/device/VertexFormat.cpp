/*
 * Turns a vertex format code into byte offsets and a stride, with fields packed in order:
 * position, blend weights, normal, diffuse, specular, texture coordinates.
 */
#include "device/VertexFormat.h"

#include "device/D3DConstants.h"

namespace morvane {

VertexLayout DescribeVertexFormat(std::uint32_t format) {
    using namespace d3d;
    VertexLayout layout;
    layout.format = format;
    switch (format & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
        layout.blendWeights = 0;
        break;
    case D3DFVF_XYZB1:
        layout.blendWeights = 1;
        break;
    case D3DFVF_XYZB2:
        layout.blendWeights = 2;
        break;
    case D3DFVF_XYZB3:
        layout.blendWeights = 3;
        break;
    // Unknown position type: returned without setting valid.
    default:
        return layout;
    }
    // Three position floats plus four bytes per blend weight; e.g. XYZB2 with a normal and one
    // texture set gives 12+8, the normal at 20, texture coordinates at 32 and a stride of 40.
    int offset = 12 + 4 * layout.blendWeights;
    if (format & D3DFVF_NORMAL) {
        layout.normalOffset = offset;
        offset += 12;
    }
    if (format & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = offset;
        offset += 4;
    }
    if (format & D3DFVF_SPECULAR) // carried but unused: specular highlights stay off, as by default
        offset += 4;
    layout.texCoordSets = static_cast<int>((format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (layout.texCoordSets > 0) {
        layout.texCoordOffset = offset;
        offset += 8 * layout.texCoordSets;
    }
    layout.stride = offset;
    layout.valid = true;
    return layout;
}

} // namespace morvane
