#pragma once
// Tokens shared by the text and binary tokenizers, so that one parser serves both encodings, and the
// small helpers every unit of the reader uses to build its messages and read little-endian values.

#include "scene/xfile/XFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace morvane::xfile {

// The binary encoding's token numbers; the text tokenizer uses the same kinds, plus Float for a number
// spelled with a fraction or exponent and Integer for one without.
enum class XTokenKind : std::uint16_t {
    End = 0,
    Name = 1,
    String = 2,
    Integer = 3,
    Guid = 5,
    IntegerList = 6,
    FloatList = 7,
    OBrace = 10,
    CBrace = 11,
    OParen = 12,
    CParen = 13,
    OBracket = 14,
    CBracket = 15,
    OAngle = 16,
    CAngle = 17,
    Dot = 18,
    Comma = 19,
    Semicolon = 20,
    Template = 31,
    Word = 40,
    Dword = 41,
    FloatType = 42,
    DoubleType = 43,
    Char = 44,
    Uchar = 45,
    Sword = 46,
    Sdword = 47,
    Void = 48,
    Lpstr = 49,
    Unicode = 50,
    Cstring = 51,
    Array = 52,
    Float = 100, // text only
    Error = 101,
};

struct XToken {
    XTokenKind kind = XTokenKind::End;
    std::size_t offset = 0;             // start, in the stream the tokenizer reads
    std::string_view text;              // Name, String; a number's spelling in text
    std::uint32_t integer = 0;          // Integer (binary)
    std::uint32_t count = 0;            // IntegerList, FloatList: elements
    const std::uint8_t* list = nullptr; // IntegerList, FloatList: first element
    Guid guid;                          // Guid
};

std::string_view TokenDescription(XTokenKind kind);
// "'{'", "name 'Frame'", "the end of the file" ... for messages.
std::string DescribeToken(const XToken& token);

inline XError MakeError(XErrorKind kind, std::string_view fileName, std::string_view place,
                        std::string_view what) {
    std::string message;
    message.reserve(fileName.size() + place.size() + what.size() + 4);
    message.append(fileName).append(": ");
    if (!place.empty())
        message.append(place).append(": ");
    message.append(what);
    return XError{kind, std::move(message)};
}

inline std::uint16_t LoadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float LoadF32(const std::uint8_t* p) {
    float value;
    std::memcpy(&value, p, 4);
    return value;
}
inline double LoadF64(const std::uint8_t* p) {
    double value;
    std::memcpy(&value, p, 8);
    return value;
}

} // namespace morvane::xfile
