#pragma once
// Tokens of the binary encoding: little-endian WORD token numbers, some followed by a record (names,
// strings, integers, GUIDs, integer and float lists). Data values come from the lists, which may run on
// across members; every length is checked against what is left before it is trusted.

#include "scene/xfile/XToken.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace morvane::xfile {

class XBinaryTokenizer {
public:
    // data is what follows the 16-byte header; places are reported as byte offsets of the file as if it
    // were not compressed (the header counted).
    XBinaryTokenizer(std::span<const std::uint8_t> data, XFloatSize floatSize, std::string_view fileName);

    XToken Next();
    XToken Peek();

    // Data values taken from integer and float lists (and strings). On false, Error() says why.
    bool ReadInteger(std::int64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    bool ReadString(std::string_view& value);
    // count values stored little-endian at out, which need not be aligned.
    bool ReadFloats(std::uint8_t* out, std::size_t count);
    bool ReadDwords(std::uint8_t* out, std::size_t count);
    // The integer values of the current list not yet taken (at values), loading the next list when the
    // current one is used up and the next token is an integer list; 0 when there is none at hand, and then
    // nothing is consumed that ReadDwords would not have consumed.
    std::size_t PendingDwords(const std::uint8_t*& values);
    // Takes count of the values PendingDwords reported.
    void TakeDwords(std::size_t count) {
        lastValue_ = static_cast<std::size_t>(listCursor_ - data_.data()) + (count - 1) * 4;
        listCursor_ += count * 4;
        listLeft_ -= count;
    }
    // Fails when a list still holds values the data did not take.
    bool EndData();

    std::uint64_t MaxRemainingValues() const { return listLeft_ + (data_.size() - position_) / 4; }

    std::size_t Offset() const { return position_; }
    // Where the value last read started.
    std::size_t LastValueOffset() const { return lastValue_; }

    XPlace PlaceAt(std::size_t offset) const;
    std::string Where(std::size_t offset) const { return PlaceAt(offset).Describe(); }
    const XError& Error() const { return error_; }
    XError Fail(XErrorKind kind, std::size_t offset, std::string_view what);

private:
    enum class ListKind : std::uint8_t { None, Integer, Float };
    bool NextList(ListKind wanted);

    std::span<const std::uint8_t> data_;
    std::size_t floatBytes_;
    std::string_view fileName_;
    std::size_t position_ = 0;
    std::size_t lastValue_ = 0;
    XError error_{XErrorKind::Syntax, {}};

    ListKind listKind_ = ListKind::None;
    const std::uint8_t* listCursor_ = nullptr;
    std::uint64_t listLeft_ = 0;
    std::size_t listStart_ = 0; // token offset of the current list, for messages
};

} // namespace morvane::xfile
