/*
 * Reads and writes the 16-byte header that opens every .x file. ReadXHeader checks the input in a
 * fixed order: the "xof " signature, then the length, then the four version digits, then the
 * encoding tag, then the float-size tag. It returns the first fault it finds, placed at the byte
 * where that field starts. MakeXHeader builds the same layout back from an XFormat.
 */
#include "scene/xfile/XFileHeader.h"

#include "scene/xfile/XToken.h"

#include <cstring>
#include <string>

namespace morvane::xfile {

namespace {

// True only when every one of the count bytes is an ASCII digit; TwoDigits relies on this check
// having passed first.
bool IsDigits(const std::uint8_t* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
    }
    return true;
}

// Reads two ASCII digits as a number: for the version "0302", p+4 gives 3 and p+6 gives 2.
std::uint16_t TwoDigits(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] - '0') * 10 + (p[1] - '0'));
}

// Shows header bytes in a message without letting control characters through.
std::string Printable(const std::uint8_t* p, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
    return text;
}

} // namespace

Expected<XFormat> ReadXHeader(std::span<const std::uint8_t> bytes, std::string_view fileName) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "xof ", 4) != 0) {
        // An input shorter than four bytes that matches the signature as far as it goes (an empty
        // one included) is reported as truncated, not as a foreign file.
        if (bytes.size() < 4 && std::memcmp(bytes.data(), "xof ", bytes.size()) == 0)
            return MakeError(XErrorKind::Truncated, fileName, "byte 0",
                             "truncated header (" + std::to_string(bytes.size()) + " of 16 bytes)");
        return MakeError(XErrorKind::BadHeader, fileName, "byte 0", "not an .x file (no \"xof \" signature)");
    }
    // The signature is present but the header is cut short; the place given is the byte where the
    // input ends.
    if (bytes.size() < kXHeaderSize)
        return MakeError(XErrorKind::Truncated, fileName, "byte " + std::to_string(bytes.size()),
                         "truncated header (" + std::to_string(bytes.size()) + " of 16 bytes)");
    const std::uint8_t* p = bytes.data();
    XFormat format;
    // All four version bytes must be digits, and the major part must be 2 or 3; any minor value
    // from 00 to 99 passes.
    if (!IsDigits(p + 4, 4) || (TwoDigits(p + 4) != 2 && TwoDigits(p + 4) != 3))
        return MakeError(XErrorKind::BadHeader, fileName, "byte 4",
                         "unsupported version '" + Printable(p + 4, 4) + "'");
    format.majorVersion = TwoDigits(p + 4);
    format.minorVersion = TwoDigits(p + 6);

    // The tags are compared exactly, so letter case and the trailing space matter: "TXT " or "txt"
    // followed by another character is refused.
    const std::string_view encoding(reinterpret_cast<const char*>(p + 8), 4);
    if (encoding == "txt ")
        format.encoding = XEncoding::Text;
    else if (encoding == "bin ")
        format.encoding = XEncoding::Binary;
    else if (encoding == "tzip")
        format.encoding = XEncoding::CompressedText;
    else if (encoding == "bzip")
        format.encoding = XEncoding::CompressedBinary;
    else
        return MakeError(XErrorKind::BadHeader, fileName, "byte 8",
                         "unknown encoding '" + Printable(p + 8, 4) + "'");

    const std::string_view floatSize(reinterpret_cast<const char*>(p + 12), 4);
    if (floatSize == "0032")
        format.floatSize = XFloatSize::Bits32;
    else if (floatSize == "0064")
        format.floatSize = XFloatSize::Bits64;
    else
        return MakeError(XErrorKind::BadHeader, fileName, "byte 12",
                         "unsupported float size '" + Printable(p + 12, 4) + "'");
    return format;
}

std::array<std::uint8_t, kXHeaderSize> MakeXHeader(const XFormat& format) {
    std::array<std::uint8_t, kXHeaderSize> header{};
    // Always copies four bytes, so every literal passed to put must have four characters.
    auto put = [&](std::size_t at, std::string_view text) {
        std::memcpy(header.data() + at, text.data(), 4);
    };
    put(0, "xof ");
    // Each part keeps only its last two decimal digits: major 3 writes "03", and 103 would also
    // write "03".
    header[4] = static_cast<std::uint8_t>('0' + format.majorVersion / 10 % 10);
    header[5] = static_cast<std::uint8_t>('0' + format.majorVersion % 10);
    header[6] = static_cast<std::uint8_t>('0' + format.minorVersion / 10 % 10);
    header[7] = static_cast<std::uint8_t>('0' + format.minorVersion % 10);
    switch (format.encoding) {
    case XEncoding::Text:
        put(8, "txt ");
        break;
    case XEncoding::Binary:
        put(8, "bin ");
        break;
    case XEncoding::CompressedText:
        put(8, "tzip");
        break;
    case XEncoding::CompressedBinary:
        put(8, "bzip");
        break;
    }
    // Any float size other than Bits64 is written as "0032".
    put(12, format.floatSize == XFloatSize::Bits64 ? "0064" : "0032");
    return header;
}

} // namespace morvane::xfile
