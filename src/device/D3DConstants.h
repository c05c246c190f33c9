/*
 * Holds only compile-time constants in morvane::d3d, grouped by the call they feed: result codes
 * compared with what device calls return, device types and creation flags passed when a device is
 * made, formats, clear flags, transform and render-state numbers with their values, light types,
 * vertex-format bits and one mesh option. Signed constants hold numbers and codes, and unsigned
 * ones hold bit sets and state values. Each one is inline constexpr, so every translation unit
 * sees the same value and there is no storage to link.
 */
#pragma once
// The 3D platform's published numbers: state numbers, flags, formats and result codes. Kept in one place
// so that every caller speaks the same values the rig and the rest of the program were written against.

#include <cstdint>

namespace morvane::d3d {

// Result codes (HRESULT values).
inline constexpr std::int32_t D3D_OK = 0;
// These hex values are larger than INT32_MAX, so the cast gives the negative int32 that a failing
// HRESULT carries (high bit set). That is why CheckDevice can compare them directly with what
// TestCooperativeLevel returns.
inline constexpr std::int32_t D3DERR_DEVICELOST = static_cast<std::int32_t>(0x88760868);
inline constexpr std::int32_t D3DERR_DEVICENOTRESET = static_cast<std::int32_t>(0x88760869); // -2005530519
inline constexpr std::int32_t D3DERR_INVALIDCALL = static_cast<std::int32_t>(0x8876086C);
inline constexpr std::int32_t D3DERR_NOTAVAILABLE = static_cast<std::int32_t>(0x8876086A);

// Device types.
inline constexpr std::int32_t D3DDEVTYPE_HAL = 1;
// Only HAL (1) and REF (2) are handled: TypeInfo indexes its per-type records with these numbers
// and rejects any other type.
inline constexpr std::int32_t D3DDEVTYPE_REF = 2;

// Device-creation behaviour flags.
inline constexpr std::int32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 32;
// CheckFormat returns one of these two as its behaviour flags, or -1. CreateWindowedDevice treats
// any value below 1 as "use software vertex processing".
inline constexpr std::int32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 64;
// A bit tested in the caps' DevCaps. Only when it is set does CheckFormat offer hardware vertex
// processing to the verifier.
inline constexpr std::uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;

// Formats.
inline constexpr std::int32_t D3DFMT_UNKNOWN = 0;
inline constexpr std::int32_t D3DFMT_A8R8G8B8 = 21;
inline constexpr std::int32_t D3DFMT_X8R8G8B8 = 22;
inline constexpr std::int32_t D3DFMT_R5G6B5 = 23;
inline constexpr std::int32_t D3DFMT_D16 = 80;

// Discard is the only swap effect the device setup uses, for both the test device and the windowed
// device.
inline constexpr std::int32_t D3DSWAPEFFECT_DISCARD = 1;
inline constexpr std::int32_t D3DPOOL_MANAGED = 1;

// Clear flags.
inline constexpr std::uint32_t D3DCLEAR_TARGET = 1;
// These are bits, so a clear of both target and depth passes 1 | 2 = 3.
inline constexpr std::uint32_t D3DCLEAR_ZBUFFER = 2;

// Transform states.
inline constexpr std::int32_t D3DTS_VIEW = 2;
inline constexpr std::int32_t D3DTS_PROJECTION = 3;
inline constexpr std::int32_t D3DTS_WORLD = 256; // world matrices 0..3 are 256..259
inline constexpr std::int32_t D3DTS_WORLD1 = 257;
inline constexpr std::int32_t D3DTS_WORLD2 = 258;
inline constexpr std::int32_t D3DTS_WORLD3 = 259;

// Render states.
inline constexpr std::int32_t D3DRS_ZENABLE = 7;
inline constexpr std::int32_t D3DRS_FILLMODE = 8;
inline constexpr std::int32_t D3DRS_SHADEMODE = 9;
inline constexpr std::int32_t D3DRS_ZWRITEENABLE = 14;
inline constexpr std::int32_t D3DRS_SRCBLEND = 19;
inline constexpr std::int32_t D3DRS_DESTBLEND = 20;
inline constexpr std::int32_t D3DRS_CULLMODE = 22;
inline constexpr std::int32_t D3DRS_ZFUNC = 23;
inline constexpr std::int32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr std::int32_t D3DRS_CLIPPING = 136;
inline constexpr std::int32_t D3DRS_LIGHTING = 137;
// Set to RigAmbientState when the rig is built and again on every zoom_in.
inline constexpr std::int32_t D3DRS_AMBIENT = 139;
inline constexpr std::int32_t D3DRS_COLORVERTEX = 141;
inline constexpr std::int32_t D3DRS_NORMALIZENORMALS = 143;
inline constexpr std::int32_t D3DRS_VERTEXBLEND = 151;

// Render-state values.
inline constexpr std::uint32_t D3DFILL_POINT = 1;
inline constexpr std::uint32_t D3DFILL_WIREFRAME = 2;
inline constexpr std::uint32_t D3DFILL_SOLID = 3;
inline constexpr std::uint32_t D3DSHADE_FLAT = 1;
inline constexpr std::uint32_t D3DSHADE_GOURAUD = 2;
inline constexpr std::uint32_t D3DCULL_NONE = 1;
inline constexpr std::uint32_t D3DCULL_CW = 2;
inline constexpr std::uint32_t D3DCULL_CCW = 3;
inline constexpr std::uint32_t D3DCMP_LESSEQUAL = 4;
inline constexpr std::uint32_t D3DBLEND_ZERO = 1;
inline constexpr std::uint32_t D3DBLEND_ONE = 2;
inline constexpr std::uint32_t D3DBLEND_SRCCOLOR = 3;
inline constexpr std::uint32_t D3DBLEND_INVSRCCOLOR = 4;
inline constexpr std::uint32_t D3DBLEND_SRCALPHA = 5;
inline constexpr std::uint32_t D3DBLEND_INVSRCALPHA = 6;
inline constexpr std::uint32_t D3DBLEND_DESTALPHA = 7;
inline constexpr std::uint32_t D3DBLEND_INVDESTALPHA = 8;
inline constexpr std::uint32_t D3DBLEND_DESTCOLOR = 9;
inline constexpr std::uint32_t D3DBLEND_INVDESTCOLOR = 10;
// The value is the number of blend weights: 0 turns blending off, and 3 means three weights per
// vertex.
inline constexpr std::uint32_t D3DVBF_DISABLE = 0;
inline constexpr std::uint32_t D3DVBF_1WEIGHTS = 1;
inline constexpr std::uint32_t D3DVBF_2WEIGHTS = 2;
inline constexpr std::uint32_t D3DVBF_3WEIGHTS = 3;

// Light types.
inline constexpr std::int32_t D3DLIGHT_POINT = 1;
inline constexpr std::int32_t D3DLIGHT_SPOT = 2;
inline constexpr std::int32_t D3DLIGHT_DIRECTIONAL = 3;

// Flexible vertex format bits.
inline constexpr std::uint32_t D3DFVF_XYZ = 0x002;
// Each XYZBn value shares bits with the others (0x006 contains 0x002), so a position kind must be
// read by masking and comparing, not by testing a single bit.
inline constexpr std::uint32_t D3DFVF_XYZB1 = 0x006;
inline constexpr std::uint32_t D3DFVF_XYZB2 = 0x008;
inline constexpr std::uint32_t D3DFVF_XYZB3 = 0x00A;
inline constexpr std::uint32_t D3DFVF_XYZB4 = 0x00C;
// (format & 0x00E) is one of 0x002, 0x006, 0x008, 0x00A or 0x00C: the position part of a vertex
// format.
inline constexpr std::uint32_t D3DFVF_POSITION_MASK = 0x00E;
inline constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
inline constexpr std::uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr std::uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr std::uint32_t D3DFVF_TEX1 = 0x100;
// (format & 0xF00) >> 8 gives the number of texture coordinate sets. For MeshVertexFormat, 0x112 &
// 0xF00 = 0x100, shifted right by 8 gives 1.
inline constexpr std::uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
inline constexpr std::uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
// Position, normal and one texture coordinate pair: the format of every rig mesh.
inline constexpr std::uint32_t MeshVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112

// Primitive types.
inline constexpr std::int32_t D3DPT_TRIANGLELIST = 4;

// Mesh options.
inline constexpr std::uint32_t D3DXMESH_MANAGED = 0x220;

} // namespace morvane::d3d
