#pragma once
// Vertex formats (the platform's flexible-vertex-format bits) as far as meshes here hold them.
//
// Held: a position (D3DFVF_XYZ, or D3DFVF_XYZB1..B3 with one to three blend weights after it), a normal
// (D3DFVF_NORMAL), a diffuse ARGB colour (D3DFVF_DIFFUSE) and no or one texture coordinate pair
// (D3DFVF_TEX1). Byte layout of one vertex, in this order: position (3 floats), blend weights (floats),
// normal (3 floats), diffuse (32-bit ARGB), texture u, v (2 floats). Refused: transformed positions,
// four blend weights, point size, specular colour and more than one texture coordinate set.

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane::mesh {

using VertexFormat = std::uint32_t;

// Position + normal + one texture coordinate pair (0x112): what the loaders produce.
inline constexpr VertexFormat StandardVertexFormat = 0x112;

bool IsSupportedVertexFormat(VertexFormat format);
// 0 for D3DFVF_XYZ, 1..3 for D3DFVF_XYZB1..B3.
int BlendWeightCount(VertexFormat format);
bool HasNormal(VertexFormat format);
bool HasDiffuse(VertexFormat format);
bool HasTexCoord(VertexFormat format);
// Bytes of one vertex in the layout above; 0 for an unsupported format.
std::size_t VertexSize(VertexFormat format);
// The position bits for a number of blend weights (0..3).
VertexFormat PositionFormatForBlendWeights(int weightCount);
// "0x112": how messages name a format.
std::string VertexFormatText(VertexFormat format);

} // namespace morvane::mesh
