// The reader's separate units: header sniffing, MSZIP decompression, and the two tokenizers.

#include "scene/xfile/XBinaryTokenizer.h"
#include "scene/xfile/XDecompress.h"
#include "scene/xfile/XFileHeader.h"
#include "scene/xfile/XFileWriter.h"
#include "scene/xfile/XTextTokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::xfile {
namespace {

// Views the string's characters as bytes without copying, so the span is valid only while text's
// storage lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each row is a header of 16 bytes or fewer. Error messages give the byte offset of the field that
// failed: 0 for the signature, 4 for the version, 8 for the encoding and 12 for the float size.
// Truncation is reported at the length read, e.g. 11 of 16.
TEST(XFileHeader, Sniffing) {
    struct Row {
        std::string bytes;
        std::string expected; // the format as "major.minor encoding floatbits", or the error message
    };
    const Row rows[] = {
        {"xof 0302txt 0032", "3.2 txt 32"},
        {"xof 0303bin 0064", "3.3 bin 64"},
        {"xof 0303tzip0032", "3.3 tzip 32"},
        {"xof 0201bzip0064", "2.1 bzip 64"},
        {"", "f.x: byte 0: truncated header (0 of 16 bytes)"},
        {"xo", "f.x: byte 0: truncated header (2 of 16 bytes)"},
        {"xof 0303txt", "f.x: byte 11: truncated header (11 of 16 bytes)"},
        {"MZ\x90", "f.x: byte 0: not an .x file (no \"xof \" signature)"},
        {"xof 0A03txt 0032", "f.x: byte 4: unsupported version '0A03'"},
        {"xof 0403txt 0032", "f.x: byte 4: unsupported version '0403'"},
        {"xof 0303zip 0032", "f.x: byte 8: unknown encoding 'zip '"},
        {"xof 0303TXT 0032", "f.x: byte 8: unknown encoding 'TXT '"},
        {"xof 0303txt 0016", "f.x: byte 12: unsupported float size '0016'"},
    };
    // Indexed by the encoding enum's integer value, so this order has to match the enum's: the
    // "tzip" row must come out as index 2.
    const char* encodings[] = {"txt", "bin", "tzip", "bzip"};
    for (const Row& row : rows) {
        auto format = ReadXHeader(Bytes(row.bytes), "f.x");
        // A success is rendered as "major.minor encoding bits", e.g. "xof 0201bzip0064" gives "2.1
        // bzip 64". A failure is rendered as its message, so one comparison covers both outcomes.
        const std::string got = format ? std::to_string(format->majorVersion) + "." +
                                             std::to_string(format->minorVersion) + " " +
                                             encodings[static_cast<int>(format->encoding)] + " " +
                                             (format->floatSize == XFloatSize::Bits64 ? "64" : "32")
                                       : format.Error().message;
        EXPECT_EQ(got, row.expected) << row.bytes;
    }
}

TEST(XFileHeader, MadeHeadersSniffBack) {
    // Round trip: MakeXHeader writes the version as four digits ("0302") and the encoding padded
    // to four chars, and ReadXHeader must return an equal XFormat.
    const XFormat format{3, 2, XEncoding::CompressedBinary, XFloatSize::Bits64};
    const auto header = MakeXHeader(format);
    EXPECT_EQ(std::string(header.begin(), header.end()), "xof 0302bzip0064");
    EXPECT_EQ(*ReadXHeader(header, "f.x"), format);
}

// tail is taken by value and the 16-byte tzip header is put in front of it, so DecompressXPayload
// sees a compressed-text file.
std::vector<std::uint8_t> WithHeader(std::vector<std::uint8_t> tail) {
    std::string header = "xof 0303tzip0032";
    tail.insert(tail.begin(), header.begin(), header.end());
    return tail;
}

TEST(XFileDecompress, StoredBlockWrittenByHand) {
    // One MSZIP block holding a stored deflate block: BFINAL=1 BTYPE=00, LEN=3, NLEN=~3, "abc".
    const auto file = WithHeader({19, 0, 0, 0, 3, 0, 10, 0, 'C', 'K', 0x01, 3, 0, 0xfc, 0xff, 'a', 'b', 'c'});
    auto payload = DecompressXPayload(file, "s.x");
    ASSERT_TRUE(payload) << payload.Error().message;
    EXPECT_EQ(std::string(payload->begin(), payload->end()), "abc");
}

TEST(XFileDecompress, BlocksReachBackIntoThePreviousBlock) {
    // 100 KiB where each 32 KiB block repeats text from the one before, so blocks after the first only
    // decode with the previous block as dictionary.
    std::string text;
    // Lines are appended until the text reaches 100 KiB. The two modulo terms repeat, so the text
    // is redundant enough to fall below a quarter of its size once back-references work across
    // blocks.
    for (int i = 0; text.size() < 100 * 1024; ++i)
        text += "vertex " + std::to_string(i % 997) + " " + std::to_string((i * 7919) % 1009) + ";\n";
    const auto header = MakeXHeader({3, 3, XEncoding::CompressedText, XFloatSize::Bits32});
    const auto file = CompressXPayload(header, Bytes(text));
    EXPECT_LT(file.size(), text.size() / 4);
    auto payload = DecompressXPayload(file, "big.x");
    ASSERT_TRUE(payload) << payload.Error().message;
    EXPECT_EQ(std::string(payload->begin(), payload->end()), text);
}

// Joins DescribeToken for each token, separated by spaces. On Error it appends the tokenizer's
// message in brackets and stops, so each expected string shows the tokens read before a failure.
std::string TextTokens(std::string_view text) {
    XTextTokenizer tokenizer(text, "t.x");
    std::string out;
    for (;;) {
        const XToken token = tokenizer.Next();
        if (token.kind == XTokenKind::End)
            return out;
        if (token.kind == XTokenKind::Error)
            return out + "[" + tokenizer.Error().message + "]";
        out += DescribeToken(token) + " ";
    }
}

TEST(XTextTokenizer, Tokens) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"template Frame { <3d82ab46-62da-11cf-ab39-0020af71e433> [...] }",
         "name 'template' name 'Frame' '{' GUID <3D82AB46-62DA-11CF-AB39-0020AF71E433> '[' '.' '.' '.' ']' "
         "'}' "},
        {"// comment\n# another\nMesh Box01-mesh.001 {}", "name 'Mesh' name 'Box01-mesh.001' '{' '}' "},
        {"1 -2 +3 1.5 .5 5. 1e5 -1.#IND00 1.#QNAN0 3D_Object",
         "number '1' number '-2' number '+3' number '1.5' number '.5' number '5.' number '1e5' number "
         "'-1.#IND00' "
         "number '1.#QNAN0' name '3D_Object' "},
        {"\"a b\";,\"\"", "string 'a b' ';' ',' string '' "},
        {"{ Jaw <0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0> }",
         "'{' name 'Jaw' GUID <0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0> '}' "},
        {"x \"open\nmore\"", "name 'x' [t.x: line 1, column 19: unterminated string]"},
        {"x\n  \"open", "name 'x' [t.x: line 2, column 3: unterminated string]"},
        {"<12-34>", "[t.x: line 1, column 17: bad GUID '<12-34>']"},
        {"a\n\n   @", "name 'a' [t.x: line 3, column 4: unexpected character '@']"},
    };
    // The rows show that GUIDs are printed in upper case, that "-1.#IND00" and "1.#QNAN0" are
    // numbers, that "3D_Object" is a name, and that both "//" and "#" comments are skipped.
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(TextTokens(text), expected) << text;
}

TEST(XTextTokenizer, DataValuesInEveryForm) {
    // ReadFloat skips ';' and ',' separators, even doubled ones, and comments between values.
    // 1.#QNAN0 reads as NaN and ±1.#INF00 as ±infinity. Eight values fill the array, and the
    // ninth, 1e60, is beyond float range and reads as infinity.
    XTextTokenizer tokenizer("1.0;-2.5e1,,+3 .5 ;// c\n 1.#QNAN0 1.#INF00 -1.#INF00 7; 1e60", "t.x");
    float values[8] = {};
    for (float& value : values)
        ASSERT_TRUE(tokenizer.ReadFloat(value)) << tokenizer.Error().message;
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -25.0f);
    EXPECT_EQ(values[2], 3.0f);
    EXPECT_EQ(values[3], 0.5f);
    EXPECT_TRUE(std::isnan(values[4]));
    EXPECT_EQ(values[5], INFINITY);
    EXPECT_EQ(values[6], -INFINITY);
    EXPECT_EQ(values[7], 7.0f);
    float huge = 0;
    ASSERT_TRUE(tokenizer.ReadFloat(huge));
    EXPECT_EQ(huge, INFINITY);

    // ReadInteger accepts "3.0" because its value is whole, but rejects "2.5". The column 28 in
    // the message is its position 12 plus 16.
    XTextTokenizer integers("42;-7, 3.0 2.5", "t.x");
    std::int64_t integer = 0;
    ASSERT_TRUE(integers.ReadInteger(integer));
    EXPECT_EQ(integer, 42);
    ASSERT_TRUE(integers.ReadInteger(integer));
    EXPECT_EQ(integer, -7);
    ASSERT_TRUE(integers.ReadInteger(integer));
    EXPECT_EQ(integer, 3);
    EXPECT_FALSE(integers.ReadInteger(integer));
    EXPECT_EQ(integers.Error().message, "t.x: line 1, column 28: expected an integer, found '2.5'");

    // "2x" fails as a bad number token. A lone '}' fails differently, as the wrong kind of token.
    XTextTokenizer bad("1.0; 2x; }", "t.x");
    float value = 0;
    ASSERT_TRUE(bad.ReadFloat(value));
    EXPECT_FALSE(bad.ReadFloat(value));
    EXPECT_EQ(bad.Error().message, "t.x: line 1, column 22: bad number '2x'");
    XTextTokenizer brace("}", "t.x");
    EXPECT_FALSE(brace.ReadFloat(value));
    EXPECT_EQ(brace.Error().message, "t.x: line 1, column 17: expected a number, found '}'");
}

// Little-endian token bytes for hand-made binary input.
class BinaryBytes {
public:
    // U16 and U32 append the low byte first, so their output is little-endian. Raw instead copies
    // the value's in-memory bytes as the host stores them.
    BinaryBytes& Token(std::uint16_t token) { return U16(token); }
    BinaryBytes& U16(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    BinaryBytes& U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value));
        return U16(static_cast<std::uint16_t>(value >> 16));
    }
    BinaryBytes& Text(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    template <typename T> BinaryBytes& Raw(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

TEST(XBinaryTokenizer, RecordTokens) {
    BinaryBytes input;
    // A name is a token, a 32-bit length, then the raw characters. A string is followed by a
    // terminator, which the following rows write in 4 or 2 bytes.
    input.Token(1).U32(4).Text("Mesh");       // name
    input.Token(2).U32(2).Text("hi").U32(20); // string, DWORD terminator
    input.Token(2).U32(0).U16(19);            // string, WORD terminator
    input.Token(3).U32(77);                   // integer
    // The GUID is a 32-bit field, two 16-bit fields, then 8 raw bytes, and the expected text
    // prints them in that order.
    input.Token(5)
        .U32(0x3D82AB44)
        .U16(0x62DA)
        .U16(0x11CF)
        .Text(std::string_view("\xAB\x39\x00\x20\xAF\x71\xE4\x33", 8));
    // Bare tokens without payload. The expected output shows them as '{', 'array' and '}'.
    input.Token(10).Token(52).Token(11);
    XBinaryTokenizer tokenizer(input.bytes, XFloatSize::Bits32, "b.x");
    std::string out;
    for (XToken token = tokenizer.Next(); token.kind != XTokenKind::End; token = tokenizer.Next()) {
        ASSERT_NE(token.kind, XTokenKind::Error) << tokenizer.Error().message;
        out += DescribeToken(token) + " ";
    }
    EXPECT_EQ(out, "name 'Mesh' string 'hi' string '' integer 77 GUID <3D82AB44-62DA-11CF-AB39-0020AF71E433> "
                   "'{' 'array' '}' ");
}

TEST(XBinaryTokenizer, ListsFeedValuesAcrossTokens) {
    BinaryBytes input;
    // One integer list of 2 entries, then two float lists of 3 and 1, then another integer list.
    // 0xFFFFFFFF comes back as 4294967295, not -1.
    input.Token(6).U32(2).U32(5).U32(0xFFFFFFFF);
    input.Token(7).U32(3).Raw(1.5f).Raw(2.5f).Raw(-1.0f);
    input.Token(7).U32(1).Raw(4.0f);
    input.Token(6).U32(1).U32(9);
    XBinaryTokenizer tokenizer(input.bytes, XFloatSize::Bits32, "b.x");
    std::int64_t integer = 0;
    ASSERT_TRUE(tokenizer.ReadInteger(integer));
    EXPECT_EQ(integer, 5);
    ASSERT_TRUE(tokenizer.ReadInteger(integer));
    EXPECT_EQ(integer, 0xFFFFFFFF);
    std::uint8_t floats[16];
    // Four floats (16 bytes) are taken from two list tokens in a row: the 3 entries of the first
    // list and the 1 of the second.
    ASSERT_TRUE(tokenizer.ReadFloats(floats, 4)) << tokenizer.Error().message;
    float values[4];
    std::memcpy(values, floats, sizeof values);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[3], 4.0f);
    float converted = 0;
    ASSERT_TRUE(tokenizer.ReadFloat(converted)); // an integer list may feed a float
    EXPECT_EQ(converted, 9.0f);
    // EndData is true here because every list was consumed exactly.
    EXPECT_TRUE(tokenizer.EndData());

    BinaryBytes doubles;
    doubles.Token(7).U32(2).Raw(0.25).Raw(1e300);
    // With Bits64 each float list entry is an 8-byte double. ReadFloat narrows 1e300, which is
    // outside float range, to infinity.
    XBinaryTokenizer wide(doubles.bytes, XFloatSize::Bits64, "b.x");
    double precise = 0;
    ASSERT_TRUE(wide.ReadDouble(precise));
    EXPECT_EQ(precise, 0.25);
    float narrowed = 0;
    ASSERT_TRUE(wide.ReadFloat(narrowed));
    EXPECT_EQ(narrowed, INFINITY);

    BinaryBytes mismatch;
    mismatch.Token(7).U32(1).Raw(1.0f);
    XBinaryTokenizer strict(mismatch.bytes, XFloatSize::Bits32, "b.x");
    // Integers are not read out of a float list. Byte 16 is the list's token: offsets count from
    // the start of the file, header included.
    EXPECT_FALSE(strict.ReadInteger(integer));
    EXPECT_EQ(strict.Error().message, "b.x: byte 16: expected integer data, found a float list");
}

TEST(XBinaryTokenizer, LengthsBeyondTheEndFail) {
    // 0x40000001 entries of 4 bytes would be 0x100000004 bytes, which wraps to 4 in 32-bit
    // arithmetic and would fit the 4 bytes present. The expected message shows the length check
    // does not wrap.
    const std::pair<std::vector<std::uint8_t>, std::string_view> rows[] = {
        {BinaryBytes().Token(1).U32(100).Text("abc").bytes,
         "b.x: byte 16: name of 100 bytes runs past the end"},
        {BinaryBytes().Token(6).U32(0x40000001).U32(1).bytes,
         "b.x: byte 16: integer list of 1073741825 entries runs past the end"},
        {BinaryBytes().Token(7).U32(2).Raw(1.0f).bytes,
         "b.x: byte 16: float list of 2 entries runs past the end"},
        {BinaryBytes().Token(2).U32(1).Text("a").bytes, "b.x: byte 16: string without its terminator"},
        {BinaryBytes().Token(5).U32(1).bytes, "b.x: byte 16: truncated GUID"},
        {BinaryBytes().Token(3).U16(1).bytes, "b.x: byte 16: truncated integer"},
        {{10}, "b.x: byte 16: truncated token"},
        {BinaryBytes().Token(99).bytes, "b.x: byte 16: unknown token 99"},
    };
    // The last rows cover the smallest inputs: one byte where a 2-byte token is needed, and a
    // token number that is not known.
    for (const auto& [bytes, expected] : rows) {
        XBinaryTokenizer tokenizer(bytes, XFloatSize::Bits32, "b.x");
        EXPECT_EQ(tokenizer.Next().kind, XTokenKind::Error) << expected;
        EXPECT_EQ(tokenizer.Error().message, expected);
    }
}

} // namespace
} // namespace morvane::xfile
