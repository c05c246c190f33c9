/*
 * Reads the binary encoding's payload both as a stream of tokens and as data values. Next decodes
 * one WORD token number and its record at position_, checking every length against the bytes left,
 * and advances only past a well-formed token; Peek runs Next and then restores the position. The
 * value readers draw from a current list (listKind_, listCursor_, listLeft_) that NextList loads
 * from the next integer list, float list or lone integer, so one list can feed several members and
 * can end partway through a member. EndData closes each object's data by rejecting leftover
 * values. Every fault is stored as an XError, which Error() returns.
 */
#include "scene/xfile/XBinaryTokenizer.h"

#include "scene/xfile/XFileHeader.h"

#include <algorithm>
#include <bit>
#include <cstring>

// ReadFloats and ReadDwords memcpy list bytes into the caller's buffer unchanged, and that only
// yields native values on a host with the file's little-endian byte order.
static_assert(std::endian::native == std::endian::little, "list data is copied as it lies in the file");

namespace morvane::xfile {

// Float lists hold 8-byte entries when the header declares 64-bit floats and 4-byte entries
// otherwise; integer entries are 4 bytes either way.
XBinaryTokenizer::XBinaryTokenizer(std::span<const std::uint8_t> data, XFloatSize floatSize,
                                   std::string_view fileName)
    : data_(data), floatBytes_(floatSize == XFloatSize::Bits64 ? 8 : 4), fileName_(fileName) {}

// Offsets are counted in data_, which starts after the header, so kXHeaderSize is added to report
// a file byte; with the 16-byte header, data offset 0 is reported as byte 16.
XPlace XBinaryTokenizer::PlaceAt(std::size_t offset) const {
    XPlace place;
    place.isText = false;
    place.byte = offset + kXHeaderSize;
    return place;
}

// Stores the error for Error() and also returns it, so callers can either propagate it or just
// return false.
XError XBinaryTokenizer::Fail(XErrorKind kind, std::size_t offset, std::string_view what) {
    error_ = MakeError(kind, fileName_, Where(offset), what);
    return error_;
}

// Returns End at or past the end of the data and Error on any fault; in both cases position_ stays
// put, so token.offset names the faulty token's start.
XToken XBinaryTokenizer::Next() {
    XToken token;
    token.offset = position_;
    const std::size_t size = data_.size();
    const std::uint8_t* base = data_.data();
    if (position_ >= size) {
        token.kind = XTokenKind::End;
        return token;
    }
    // Every fault is placed at the token's own start, not at the byte where its record ran short.
    auto fail = [&](XErrorKind kind, std::string_view what) {
        Fail(kind, token.offset, what);
        token.kind = XTokenKind::Error;
        return token;
    };
    // position_ < size was checked above, so this subtraction cannot underflow, and comparing
    // against the remainder avoids forming position_ + 2.
    if (2 > size - position_)
        return fail(XErrorKind::Truncated, "truncated token");
    const std::uint16_t number = LoadU16(base + position_);
    std::size_t at = position_ + 2;
    // need(n) compares n with the bytes after at without computing at + n, so a 32-bit count near
    // 4 GiB cannot wrap the sum.
    auto need = [&](std::size_t bytes) { return bytes <= size - at; };

    switch (number) {
    case 1:   // name
    case 2: { // string
        // Names and strings share one layout: a 4-byte length followed by that many bytes.
        const bool isName = number == 1;
        if (!need(4))
            return fail(XErrorKind::Truncated, isName ? "truncated name length" : "truncated string length");
        const std::uint32_t count = LoadU32(base + at);
        at += 4;
        if (!need(count))
            return fail(XErrorKind::Truncated, std::string(isName ? "name" : "string") + " of " +
                                                   std::to_string(count) + " bytes runs past the end");
        token.kind = isName ? XTokenKind::Name : XTokenKind::String;
        // The text is a view into data_, not a copy, so it is valid only as long as the caller's
        // buffer is.
        token.text = std::string_view(reinterpret_cast<const char*>(base + at), count);
        at += count;
        if (!isName) {
            // The record ends with a ';' or ',' token, written as a DWORD by some and a WORD by others;
            // no token is numbered 0, so a zero half is the DWORD's.
            if (!need(2))
                return fail(XErrorKind::Truncated, "string without its terminator");
            const std::uint16_t terminator = LoadU16(base + at);
            if (terminator != static_cast<std::uint16_t>(XTokenKind::Semicolon) &&
                terminator != static_cast<std::uint16_t>(XTokenKind::Comma))
                return fail(XErrorKind::Syntax, "string not closed by ';' or ','");
            at += 2;
            // If fewer than 2 bytes follow, the terminator is taken as a WORD and the string still
            // ends here.
            if (need(2) && LoadU16(base + at) == 0)
                at += 2;
        }
        break;
    }
    case 3:
        if (!need(4))
            return fail(XErrorKind::Truncated, "truncated integer");
        token.kind = XTokenKind::Integer;
        // Loaded unsigned; no sign is applied to the 4 bytes.
        token.integer = LoadU32(base + at);
        at += 4;
        break;
    case 5:
        if (!need(16))
            return fail(XErrorKind::Truncated, "truncated GUID");
        // The 16-byte record fills Guid's fields in order: a DWORD, two WORDs and 8 raw bytes.
        token.kind = XTokenKind::Guid;
        token.guid.data1 = LoadU32(base + at);
        token.guid.data2 = LoadU16(base + at + 4);
        token.guid.data3 = LoadU16(base + at + 6);
        std::memcpy(token.guid.data4.data(), base + at + 8, 8);
        at += 16;
        break;
    case 6:
    case 7: {
        const bool isFloat = number == 7;
        if (!need(4))
            return fail(XErrorKind::Truncated, "truncated list length");
        const std::uint32_t count = LoadU32(base + at);
        at += 4;
        const std::size_t elementBytes = isFloat ? floatBytes_ : 4;
        // Dividing the remaining bytes by the element size avoids overflowing count *
        // elementBytes; with 20 bytes left and 8-byte floats, at most 2 entries fit, so a count of
        // 3 fails.
        if (count > (size - at) / elementBytes)
            return fail(XErrorKind::Truncated, std::string(isFloat ? "float" : "integer") + " list of " +
                                                   std::to_string(count) + " entries runs past the end");
        token.kind = isFloat ? XTokenKind::FloatList : XTokenKind::IntegerList;
        token.count = count;
        // The entries are not copied here; token.list points into data_, and the readers consume
        // it later through listCursor_.
        token.list = base + at;
        // By the check above, count * elementBytes is at most size - at, so this sum stays within
        // the data.
        at += count * elementBytes;
        break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 31:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
        // These numbers carry no record, and the kind is the number cast directly, which relies on
        // XTokenKind using the same values for them.
        token.kind = static_cast<XTokenKind>(number);
        break;
    default:
        // Any other number, 0 included, is a syntax fault at the token's start.
        return fail(XErrorKind::Syntax, "unknown token " + std::to_string(number));
    }
    // Reached only for a complete token, because every fail path returns before this line.
    position_ = at;
    return token;
}

// Next still records a fault in error_, so peeking at a bad token changes Error() even though the
// position is restored.
XToken XBinaryTokenizer::Peek() {
    const std::size_t saved = position_;
    XToken token = Next();
    position_ = saved;
    return token;
}

// Makes the next list token the current list. wanted only decides whether a float list is refused
// and how a mismatch is worded; an integer list is accepted even when floats are wanted, because
// ReadDouble converts its entries.
bool XBinaryTokenizer::NextList(ListKind wanted) {
    const std::size_t at = position_;
    XToken token = Next();
    switch (token.kind) {
    case XTokenKind::IntegerList:
        listKind_ = ListKind::Integer;
        listCursor_ = token.list;
        listLeft_ = token.count;
        break;
    case XTokenKind::FloatList:
        if (wanted == ListKind::Integer) {
            Fail(XErrorKind::Syntax, at, "expected integer data, found a float list");
            return false;
        }
        listKind_ = ListKind::Float;
        listCursor_ = token.list;
        listLeft_ = token.count;
        break;
    case XTokenKind::Integer:
        // A lone integer token: a list of one.
        listKind_ = ListKind::Integer;
        // A lone integer's 4 bytes follow its 2-byte token number, so the cursor points at at + 2
        // in data_ and the value is served as a one-entry list.
        listCursor_ = data_.data() + at + 2;
        listLeft_ = 1;
        break;
    case XTokenKind::Error:
        return false;
    default:
        // Hitting the end of the data counts as truncation, while any other token is a syntax
        // fault that names what was found.
        Fail(token.kind == XTokenKind::End ? XErrorKind::Truncated : XErrorKind::Syntax, at,
             std::string(wanted == ListKind::Integer ? "expected integer data" : "expected float data") +
                 ", found " + DescribeToken(token));
        return false;
    }
    // Kept for later messages about this list, such as leftover values reported by EndData.
    listStart_ = at;
    return true;
}

// The loop skips lists that hold zero entries until one with values arrives. A float list that is
// already current is refused here rather than converted.
bool XBinaryTokenizer::ReadInteger(std::int64_t& value) {
    while (listLeft_ == 0) {
        if (!NextList(ListKind::Integer))
            return false;
    }
    if (listKind_ != ListKind::Integer) {
        Fail(XErrorKind::Syntax, listStart_, "expected integer data, found a float list");
        return false;
    }
    // Set before advancing, so LastValueOffset gives this value's first byte in data_.
    lastValue_ = static_cast<std::size_t>(listCursor_ - data_.data());
    // Read unsigned, so the bytes FF FF FF FF give 4294967295, not -1.
    value = LoadU32(listCursor_);
    listCursor_ += 4;
    --listLeft_;
    return true;
}

// Accepts either list kind: integer entries are converted from their unsigned 32-bit value, and
// float entries are read at the file's float width.
bool XBinaryTokenizer::ReadDouble(double& value) {
    while (listLeft_ == 0) {
        if (!NextList(ListKind::Float))
            return false;
    }
    lastValue_ = static_cast<std::size_t>(listCursor_ - data_.data());
    if (listKind_ == ListKind::Integer) {
        value = static_cast<double>(LoadU32(listCursor_));
        listCursor_ += 4;
    } else {
        value = floatBytes_ == 8 ? LoadF64(listCursor_) : LoadF32(listCursor_);
        listCursor_ += floatBytes_;
    }
    --listLeft_;
    return true;
}

// Takes the fast path only for 4-byte float lists; integer lists and 8-byte floats go through
// ReadDouble and are then narrowed to float.
bool XBinaryTokenizer::ReadFloat(float& value) {
    while (listLeft_ == 0) {
        if (!NextList(ListKind::Float))
            return false;
    }
    if (listKind_ == ListKind::Float && floatBytes_ == 4) {
        lastValue_ = static_cast<std::size_t>(listCursor_ - data_.data());
        value = LoadF32(listCursor_);
        listCursor_ += 4;
        --listLeft_;
        return true;
    }
    double wide = 0;
    if (!ReadDouble(wide))
        return false;
    value = static_cast<float>(wide);
    return true;
}

// While the current list holds 4-byte floats, whole runs are copied at once, each capped by what
// the list has left; any other kind is converted one value at a time through ReadFloat. For
// example, count 5 with 3 floats left copies those 3, loads the next list, then copies 2 from it.
bool XBinaryTokenizer::ReadFloats(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        while (listLeft_ == 0) {
            if (!NextList(ListKind::Float))
                return false;
        }
        if (listKind_ == ListKind::Float && floatBytes_ == 4) {
            // The minimum is taken in 64 bits because listLeft_ is 64-bit; the result never
            // exceeds count, so it fits size_t.
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, listLeft_));
            std::memcpy(out, listCursor_, take * 4);
            listCursor_ += take * 4;
            listLeft_ -= take;
            out += take * 4;
            count -= take;
        } else {
            float value = 0;
            if (!ReadFloat(value))
                return false;
            std::memcpy(out, &value, 4);
            out += 4;
            --count;
        }
    }
    return true;
}

// Works like ReadFloats but for integers only: a float list is refused at its token offset, and
// lone integer tokens join the run as one-entry lists.
bool XBinaryTokenizer::ReadDwords(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        while (listLeft_ == 0) {
            if (!NextList(ListKind::Integer))
                return false;
        }
        if (listKind_ != ListKind::Integer) {
            Fail(XErrorKind::Syntax, listStart_, "expected integer data, found a float list");
            return false;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, listLeft_));
        std::memcpy(out, listCursor_, take * 4);
        listCursor_ += take * 4;
        listLeft_ -= take;
        out += take * 4;
        count -= take;
    }
    return true;
}

// The next token is only inspected, with position_ restored, before NextList takes it, so a token
// of another kind is left in place for the caller.
std::size_t XBinaryTokenizer::PendingDwords(const std::uint8_t*& values) {
    if (listLeft_ == 0) {
        const std::size_t at = position_;
        const XToken token = Next();
        position_ = at;
        if (token.kind != XTokenKind::IntegerList && token.kind != XTokenKind::Integer)
            return 0;
        if (!NextList(ListKind::Integer))
            return 0;
    }
    // A current float list yields 0 and consumes nothing.
    if (listKind_ != ListKind::Integer)
        return 0;
    values = listCursor_;
    return static_cast<std::size_t>(listLeft_);
}

// Strings are whole tokens rather than list entries, so unread list values are an error here; a
// name token is accepted as a string too.
bool XBinaryTokenizer::ReadString(std::string_view& value) {
    if (listLeft_ > 0) {
        Fail(XErrorKind::Syntax, listStart_, "expected a string, found list data");
        return false;
    }
    const std::size_t at = position_;
    lastValue_ = at;
    XToken token = Next();
    if (token.kind == XTokenKind::String || token.kind == XTokenKind::Name) {
        value = token.text;
        return true;
    }
    // An Error token already carries the message Next recorded, so only other tokens get a new
    // one.
    if (token.kind != XTokenKind::Error)
        Fail(token.kind == XTokenKind::End ? XErrorKind::Truncated : XErrorKind::Syntax, at,
             "expected a string, found " + DescribeToken(token));
    return false;
}

// Called once an object's data is read. A list of 6 DWORDs feeding a member of 4 leaves 2, and the
// call fails with "2 values of this list left over". On success, listKind_ is cleared so the next
// object starts with no current list.
bool XBinaryTokenizer::EndData() {
    if (listLeft_ > 0) {
        Fail(XErrorKind::BadCount, listStart_,
             std::to_string(listLeft_) + (listLeft_ == 1 ? " value" : " values") +
                 " of this list left over after the object's data");
        return false;
    }
    listKind_ = ListKind::None;
    return true;
}

} // namespace morvane::xfile
