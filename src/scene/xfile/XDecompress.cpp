/*
 * Inflates the MSZIP blocks of a compressed file into one buffer that holds the payload following
 * the header. DecompressXPayload reads the declared size and derives an output limit from it and
 * the file size. For each block it checks the 4-byte block header, the CK signature and the size
 * bounds, then inflates the block with a raw-deflate RawInflater that is reset every time and
 * primed with up to 32 KiB of the previous block's output. After the last block, the total must
 * equal the declared size, counted with or without the header, and every failure names the block's
 * file offset and number.
 */
#include "scene/xfile/XDecompress.h"

#include "scene/xfile/XFileHeader.h"
#include "scene/xfile/XLargeBuffer.h"
#include "scene/xfile/XToken.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace morvane::xfile {

namespace {

// The most deflate can expand: about 1032 to 1 plus a little per block. A block claiming more than its
// compressed bytes could give is malformed, and refused before it is inflated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// The whole file may not grow by more than this: exported meshes come out at 3 to 8 times their
// compressed size, and a single block of one repeated value near the deflate limit, so the bound only
// stops a small file that would unfold into hundreds of megabytes. Small files get a fixed allowance.
constexpr std::uint64_t kMaxFileRatio = 64;
// A 10,000-byte file may still decompress to min(declared size, 10,000 × 64 + 1,048,576) =
// 1,688,576 bytes.
constexpr std::uint64_t kRatioAllowance = std::uint64_t{1} << 20;
// Deflate's window is 32 KiB, so no byte further back can be referenced.
constexpr std::size_t kDictionaryLimit = 32768;

// Owns a z_stream set up for raw deflate (negative window bits mean no zlib header or checksum)
// and ends it on destruction, so every early return releases zlib's state. Copying is disabled
// because only one object may end the stream.
class RawInflater {
public:
    RawInflater() { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~RawInflater() {
        // The stream is ended only if inflateInit2 succeeded.
        if (ok_)
            inflateEnd(&stream_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

std::string Place(std::size_t offset) {
    return "byte " + std::to_string(offset);
}

} // namespace

Expected<std::vector<std::uint8_t>> DecompressXPayload(std::span<const std::uint8_t> file,
                                                       std::string_view fileName) {
    const std::size_t total = file.size();
    std::size_t offset = kXHeaderSize;
    // Two comparisons keep total - offset from underflowing when the file is shorter than the
    // header; the error is placed at whichever comes first, the header's end or the file's end.
    if (total < offset || 4 > total - offset)
        return MakeError(XErrorKind::Truncated, fileName, Place(std::min(offset, total)),
                         "truncated compressed size");
    const std::uint32_t declaredSize = LoadU32(file.data() + offset);
    offset += 4;

    // Output stops at the declared size (whether it counts the header or not) and at the file's ratio
    // bound, whichever is less; nothing is reserved beyond that.
    const std::uint64_t outputLimit =
        std::min<std::uint64_t>(declaredSize, std::uint64_t{total} * kMaxFileRatio + kRatioAllowance);
    std::vector<std::uint8_t> output;
    // The reservation is bounded by outputLimit, never by the declared size alone.
    ReserveLarge(output, static_cast<std::size_t>(outputLimit));

    RawInflater inflater;
    if (!inflater.Ok())
        return MakeError(XErrorKind::Decompression, fileName, Place(offset), "cannot start zlib");
    z_stream& stream = inflater.Stream();

    std::size_t previousStart = 0;
    std::size_t block = 0;
    // There is no block count: blocks are read until the input runs out, so any trailing bytes
    // must themselves form a valid block.
    while (offset < total) {
        const std::string place = Place(offset) + ": block " + std::to_string(block);
        if (4 > total - offset)
            return MakeError(XErrorKind::Truncated, fileName, place, "truncated block header");
        const std::uint16_t uncompressedSize = LoadU16(file.data() + offset);
        const std::uint16_t compressedSize = LoadU16(file.data() + offset + 2);
        const std::size_t dataStart = offset + 4;
        // The compressed size includes the 2-byte CK signature.
        if (compressedSize < 2)
            return MakeError(XErrorKind::Decompression, fileName, place,
                             "compressed size " + std::to_string(compressedSize) +
                                 " leaves no room for \"CK\"");
        if (compressedSize > total - dataStart)
            return MakeError(XErrorKind::Truncated, fileName, place,
                             std::to_string(compressedSize) + " compressed bytes run past the end (" +
                                 std::to_string(total - dataStart) + " left)");
        if (file[dataStart] != 'C' || file[dataStart + 1] != 'K')
            return MakeError(XErrorKind::Decompression, fileName, place,
                             "bad block signature (expected \"CK\")");
        // A block of 12 compressed bytes (10 of deflate data) may claim at most (10 + 1) × 1032 =
        // 11,352 bytes. Because uncompressedSize is 16-bit, this test only matters for small
        // blocks.
        if (uncompressedSize > (std::uint64_t{compressedSize} - 2 + 1) * kMaxDeflateRatio)
            return MakeError(XErrorKind::Decompression, fileName, place,
                             "claims " + std::to_string(uncompressedSize) + " bytes from " +
                                 std::to_string(compressedSize - 2) + ", more than deflate can give");
        // Each accepted block keeps output.size() within outputLimit, so the subtraction cannot
        // underflow. The message names the declared size when that is the bound crossed, and the
        // ratio bound otherwise.
        if (uncompressedSize > outputLimit - output.size())
            return MakeError(XErrorKind::Decompression, fileName, place,
                             output.size() + uncompressedSize > declaredSize
                                 ? "decompresses past the declared size of " + std::to_string(declaredSize) +
                                       " bytes"
                                 : "decompresses to more than " + std::to_string(kMaxFileRatio) +
                                       " times the file's size");

        // Every block is a separate raw deflate stream, so zlib starts fresh for each one.
        if (inflateReset(&stream) != Z_OK)
            return MakeError(XErrorKind::Decompression, fileName, place, "cannot reset zlib");
        const std::size_t outputStart = output.size();
        if (block > 0) {
            // The dictionary is the previous block's output, of which deflate can reach back 32 KiB.
            const std::size_t dictionaryStart =
                std::max(previousStart, outputStart - std::min(outputStart, kDictionaryLimit));
            if (inflateSetDictionary(&stream, output.data() + dictionaryStart,
                                     static_cast<uInt>(outputStart - dictionaryStart)) != Z_OK)
                return MakeError(XErrorKind::Decompression, fileName, place, "cannot set the dictionary");
        }
        // Growing may move output's storage, so next_out is taken only after the resize; the
        // dictionary has already been handed to zlib.
        GrowLarge(output, outputStart + uncompressedSize);
        output.resize(outputStart + uncompressedSize);
        // The 2 signature bytes are skipped; inflate only reads from next_in despite its non-const
        // type.
        stream.next_in = const_cast<Bytef*>(file.data() + dataStart + 2);
        stream.avail_in = compressedSize - 2u;
        stream.next_out = output.data() + outputStart;
        stream.avail_out = uncompressedSize;
        // With the whole block as input and exactly uncompressedSize bytes of room, a complete
        // block must end in Z_STREAM_END.
        const int result = inflate(&stream, Z_FINISH);
        if (result != Z_STREAM_END) {
            // If no room is left but the stream has not ended, the block holds more than it
            // claimed; a buffer error with room left means the input ran out first.
            if (result == Z_BUF_ERROR && stream.avail_out == 0)
                return MakeError(XErrorKind::Decompression, fileName, place,
                                 "decompresses to more than its " + std::to_string(uncompressedSize) +
                                     " bytes");
            if (result == Z_BUF_ERROR)
                return MakeError(XErrorKind::Truncated, fileName, place, "compressed data ends early");
            return MakeError(XErrorKind::Decompression, fileName, place,
                             std::string("bad deflate data (") + (stream.msg ? stream.msg : "zlib error") +
                                 ")");
        }
        // The stream ended before filling its space, so the block is shorter than its header says.
        if (stream.avail_out != 0)
            return MakeError(XErrorKind::Decompression, fileName, place,
                             "decompresses to " + std::to_string(uncompressedSize - stream.avail_out) +
                                 " bytes, not " + std::to_string(uncompressedSize));
        // This block's output becomes the dictionary for the next block.
        previousStart = outputStart;
        offset = dataStart + compressedSize;
        ++block;
    }
    // For 1,000 inflated bytes, a declared size of 1,016 (header counted) or 1,000 is accepted;
    // anything else fails.
    if (declaredSize != output.size() + kXHeaderSize && declaredSize != output.size())
        return MakeError(XErrorKind::Decompression, fileName, Place(kXHeaderSize),
                         "declared size " + std::to_string(declaredSize) + " does not match the " +
                             std::to_string(output.size() + kXHeaderSize) + " bytes decompressed");
    return output;
}

} // namespace morvane::xfile
