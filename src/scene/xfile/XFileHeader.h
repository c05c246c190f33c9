#pragma once
// The 16-byte "xof VVVVEEEEFFFF" header: version, encoding, float size.

#include "scene/xfile/XFile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace morvane::xfile {

inline constexpr std::size_t kXHeaderSize = 16;

// Accepts major versions 02 and 03 with any two-digit minor.
Expected<XFormat> ReadXHeader(std::span<const std::uint8_t> bytes, std::string_view fileName);
std::array<std::uint8_t, kXHeaderSize> MakeXHeader(const XFormat& format);

} // namespace morvane::xfile
