#pragma once
// The compressed encodings ("tzip", "bzip"): after the header, a 32-bit size of the uncompressed file
// (header included; the bare payload size is accepted too), then MSZIP blocks: 16-bit uncompressed
// size, 16-bit compressed size (counting the signature), "CK", raw deflate data whose dictionary is the
// previous block's output.

#include "scene/xfile/XFile.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace morvane::xfile {

// file is the whole file, header included; returns what follows the header once decompressed.
// Errors name the file offset of the faulty block and its number (from 0).
Expected<std::vector<std::uint8_t>> DecompressXPayload(std::span<const std::uint8_t> file,
                                                       std::string_view fileName);

} // namespace morvane::xfile
