#pragma once
// Tokens of the text encoding, as views over the caller's buffer (no allocation per token), and the
// data-value reads the parser needs inside objects. Comments run from "//" or "#" to the end of the line.
// Inside data, commas and semicolons are separators that may be missing or repeated.

#include "scene/xfile/XToken.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::xfile {

class XTextTokenizer {
public:
    // text is what follows the 16-byte header; places are reported as lines and columns of the file.
    XTextTokenizer(std::string_view text, std::string_view fileName);

    XToken Next();
    XToken Peek();

    // Data values, each after any separators, whitespace and comments. On false, Error() says why.
    bool ReadInteger(std::int64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    bool ReadString(std::string_view& value);
    // count values stored little-endian at out, which need not be aligned.
    bool ReadFloats(std::uint8_t* out, std::size_t count);
    bool ReadDwords(std::uint8_t* out, std::size_t count);
    // Skips the separators that close a data block.
    bool EndData();

    // At most this many data values can still follow.
    std::uint64_t MaxRemainingValues() const { return text_.size() - position_; }

    std::size_t Offset() const { return position_; }
    // Where the value last read started.
    std::size_t LastValueOffset() const { return lastValue_; }

    XPlace PlaceAt(std::size_t offset);
    std::string Where(std::size_t offset) { return PlaceAt(offset).Describe(); }
    const XError& Error() const { return error_; }
    XError Fail(XErrorKind kind, std::size_t offset, std::string_view what);

private:
    void SkipBlank();
    void SkipSeparators();
    XToken LexNumberOrName(std::size_t start);
    bool FailExpected(std::string_view what);
    bool ParseNanOrInfinity(const char*& cursor, double sign, double& value);

    std::string_view text_;
    std::string_view fileName_;
    std::size_t position_ = 0;
    std::size_t lastValue_ = 0;
    XError error_{XErrorKind::Syntax, {}};
    // PlaceAt scans forward from the last place asked for, so reporting stays linear.
    std::size_t placeOffset_ = 0;
    std::uint32_t placeLine_ = 1;
    std::size_t placeLineStart_ = 0;
};

} // namespace morvane::xfile
