#pragma once
// Writes parsed .x content back in any encoding: the conversion tool, the benchmarks and the tests that
// need binary or compressed files made from readable sources use it. The file's own template
// declarations are written first, then its objects; data is written from each object's bytes, so
// whatever reads back gives the same tree.

#include "scene/xfile/XFile.h"

#include <cstdint>
#include <vector>

namespace morvane::xfile {

struct XWriteOptions {
    XEncoding encoding = XEncoding::Text;
    XFloatSize floatSize = XFloatSize::Bits32;
    std::uint16_t majorVersion = 3;
    std::uint16_t minorVersion = 3;
};

Expected<std::vector<std::uint8_t>> WriteXFile(const XFile& file, const XWriteOptions& options);

// MSZIP framing as compressed .x files use it: a 32-bit total size (the 16-byte header included),
// then blocks of at most 32 KiB, each deflated with the previous block as its dictionary.
// header is the 16-byte "xof ..." header to put in front.
std::vector<std::uint8_t> CompressXPayload(std::span<const std::uint8_t, 16> header,
                                           std::span<const std::uint8_t> payload);

} // namespace morvane::xfile
