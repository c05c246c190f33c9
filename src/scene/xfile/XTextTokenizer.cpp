/*
 * Turns the text body of a .x file into tokens and typed values, and gives each error a line and
 * column. Next and Peek lex structural tokens, skipping whitespace and '#' or '//' comments. The
 * Read* methods parse data values in place, and SkipSeparators lets commas and semicolons between
 * values pass. ReadFloat and ReadInteger first try a fast scan of plain decimals and drop to
 * std::from_chars, then to ReadDouble, for anything unusual. Failures store an XError in error_
 * through Fail, and PlaceAt turns offsets into places by counting newlines forward from its last
 * answer.
 */
#include "scene/xfile/XTextTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane::xfile {

namespace {

constexpr std::uint32_t kHeaderColumns = 16;

// Bit flags, so one table lookup can test a union of classes, such as kAlpha | kDigit.
enum CharClass : std::uint8_t {
    kSpace = 1,
    kSeparator = 2,    // ',' ';'
    kCommentStart = 4, // '#' '/'
    kDigit = 8,
    kAlpha = 16,     // letters and '_'
    kNameExtra = 32, // '-' '.'
};

// Built at compile time. Bytes not listed, including every byte above 0x7F, have class 0 and
// belong to no class.
constexpr std::array<std::uint8_t, 256> kCharClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r', '\f', '\v'})
        table[static_cast<unsigned char>(c)] |= kSpace;
    table[','] |= kSeparator;
    table[';'] |= kSeparator;
    table['#'] |= kCommentStart;
    table['/'] |= kCommentStart;
    for (int c = '0'; c <= '9'; ++c)
        table[c] |= kDigit;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] |= kAlpha;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] |= kAlpha;
    table['_'] |= kAlpha;
    table['-'] |= kNameExtra;
    table['.'] |= kNameExtra;
    return table;
}();

inline std::uint8_t ClassOf(char c) {
    return kCharClasses[static_cast<unsigned char>(c)];
}
inline bool IsDigit(char c) {
    return (ClassOf(c) & kDigit) != 0;
}
inline bool IsAlpha(char c) {
    return (ClassOf(c) & kAlpha) != 0;
}
// Exporters put dashes and dots inside object names ("Box01-mesh", "Cube.001").
inline bool IsNameChar(char c) {
    // Names may go on with letters, digits, '-' and '.', but Next starts a name only on a letter
    // or '_'.
    return (ClassOf(c) & (kAlpha | kDigit | kNameExtra)) != 0;
}
inline bool IsSpace(char c) {
    return (ClassOf(c) & kSpace) != 0;
}
// What may not follow a number without making it something else (a name, "1.#INF", a second sign):
// such spellings take the general path.
inline bool EndsNumberBadly(char c) {
    // '#' would begin a NaN spelling and '+' a second sign, so the fast paths reject both.
    return (ClassOf(c) & (kAlpha | kDigit | kNameExtra)) != 0 || c == '#' || c == '+';
}

// Newlines in [begin, end), sixteen or eight bytes at a time.
std::size_t CountNewlines(const char* begin, const char* end) {
    // Used by PlaceAt to move the line count across a span without a byte-by-byte loop over the
    // bulk.
    std::size_t count = 0;
#if defined(__SSE2__)
    // cmpeq yields 0xFF, which is -1, in every matching byte. Subtracting it adds 1 to that byte's
    // counter.
    const __m128i newline = _mm_set1_epi8('\n');
    while (end - begin >= 16) {
        // Per-byte counters (each equal byte adds one) overflow after 255 rounds: sum them before.
        const std::size_t rounds = std::min<std::size_t>(static_cast<std::size_t>(end - begin) / 16, 255);
        __m128i counters = _mm_setzero_si128();
        for (std::size_t i = 0; i < rounds; ++i, begin += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, newline));
        }
        // sad against zero adds each group of eight byte counters into a 64-bit lane. The two
        // lanes are then added together.
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#else
    // Fallback without SSE2, working on eight bytes packed into a 64-bit word.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    while (end - begin >= 8) {
        std::uint64_t word;
        std::memcpy(&word, begin, 8);
        // A byte of x is zero exactly where the input byte is '\n'.
        const std::uint64_t x = word ^ (kOnes * '\n');
        // High bit set exactly in the bytes of x that are zero; the multiply adds the bits up.
        const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        // Each matching byte contributes a 1 in its low bit. Multiplying by kOnes gathers all
        // eight into the top byte, and at most 8 fits.
        count += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);
        begin += 8;
    }
#endif
    // The tail of up to 15 (or 7) bytes is counted one byte at a time.
    for (; begin < end; ++begin)
        count += *begin == '\n';
    return count;
}

// Every power up to 1e22 is exact as a double, which is why PlainDecimalToFloat keeps exponents
// within ±22.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimal forms nearly every file uses: [-]digits[.digits][(e|E)[+|-]digits], at most 19
// digits, followed by something that cannot continue a number. Anything else is left to the general
// path (false, nothing consumed).
struct PlainDecimal {
    // All written digits, whole and fraction together. Example: "-12.50e3" gives 1250, exponent 1,
    // negative, integral false.
    std::uint64_t digits = 0;
    int exponent = 0; // value = digits * 10^exponent
    bool negative = false;
    bool integral = true; // no fraction part and no exponent were written
    const char* stop = nullptr;
};

// out must be freshly made: negative and integral are only ever set, never reset. The caller has
// already skipped any '+'.
inline bool ScanPlainDecimal(const char* p, const char* end, PlainDecimal& out) {
    if (p < end && *p == '-') {
        out.negative = true;
        ++p;
    }
    std::uint64_t digits = 0;
    const char* const wholeStart = p;
    // An unsigned subtraction turns any non-digit into a large value, so one comparison with 9
    // tests for a digit.
    for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
        digits = digits * 10 + digit;
    std::ptrdiff_t count = p - wholeStart;
    int exponent = 0;
    if (p < end && *p == '.') {
        out.integral = false;
        ++p;
        const char* const fractionStart = p;
        for (unsigned digit; p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            digits = digits * 10 + digit;
        count += p - fractionStart;
        // Each fraction digit lowers the exponent by one. The clamp only keeps the int small,
        // since more than 19 digits is refused anyway.
        exponent = -static_cast<int>(std::min<std::ptrdiff_t>(p - fractionStart, 64));
    }
    // Beyond 19 digits the sum may have wrapped; it is discarded then.
    if (count == 0 || count > 19)
        return false;
    // An 'e' must be followed by 1 to 4 digits. When there are none, or five or more, the general
    // path decides.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (q < end && (*q == '-' || *q == '+')) {
            negativeExponent = *q == '-';
            ++q;
        }
        int written = 0, value = 0;
        while (q < end && IsDigit(*q) && written < 5) {
            value = value * 10 + (*q - '0');
            ++q;
            ++written;
        }
        if (written == 0 || written == 5)
            return false;
        exponent += negativeExponent ? -value : value;
        out.integral = false;
        p = q;
    }
    // The stop check applies to the whole spelling. "1.5x" and "1.#INF" are both left to
    // from_chars and ReadDouble.
    if (p < end && EndsNumberBadly(*p))
        return false;
    out.digits = digits;
    out.exponent = exponent;
    out.stop = p;
    return true;
}

// The float from_chars gives for the decimal, when one correctly rounded double operation yields it
// exactly: the digits and the power of ten are exact doubles, so the double is correctly rounded, and it
// rounds to the same float as the decimal unless it sits exactly halfway between two floats.
inline bool PlainDecimalToFloat(const PlainDecimal& decimal, float& value) {
    // Zero is handled before the range check, which would otherwise reject it. The sign is kept,
    // so "-0" gives -0.0f.
    if (decimal.digits == 0) {
        value = decimal.negative ? -0.0f : 0.0f;
        return true;
    }
    // At or below 2^53 the digits convert to double exactly. The exponent bound keeps the power of
    // ten exact as well.
    if (decimal.digits > (std::uint64_t{1} << 53) || decimal.exponent < -22 || decimal.exponent > 22)
        return false;
    double wide = static_cast<double>(decimal.digits);
    wide =
        decimal.exponent < 0 ? wide / kExactPowers[-decimal.exponent] : wide * kExactPowers[decimal.exponent];
    // Subnormal floats and values at or above the largest float are left to from_chars, which
    // handles their rounding and overflow.
    if (!(wide >= static_cast<double>(std::numeric_limits<float>::min()) &&
          wide < static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    const auto bits = std::bit_cast<std::uint64_t>(wide);
    // A double carries 29 more mantissa bits than a float. When those bits are exactly 1 followed
    // by 28 zeros, the value lies on a float midpoint, where rounding twice can differ from
    // rounding once.
    constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
    if ((bits & kBelowFloat) == (std::uint64_t{1} << 28))
        return false;
    const auto narrow = static_cast<float>(wide);
    value = decimal.negative ? -narrow : narrow;
    return true;
}

// Error text shows at most 32 bytes, with '?' in place of control and non-ASCII bytes.
std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 32;
    std::string result = "'";
    for (char c : text.substr(0, kShown))
        result += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (text.size() > kShown)
        result += "...";
    return result + "'";
}

} // namespace

// Names the kind in general, for "expected ..." messages.
std::string_view TokenDescription(XTokenKind kind) {
    switch (kind) {
    case XTokenKind::End:
        return "the end of the file";
    case XTokenKind::Name:
        return "a name";
    case XTokenKind::String:
        return "a string";
    case XTokenKind::Integer:
        return "an integer";
    case XTokenKind::Float:
        return "a number";
    case XTokenKind::Guid:
        return "a GUID";
    case XTokenKind::IntegerList:
        return "an integer list";
    case XTokenKind::FloatList:
        return "a float list";
    case XTokenKind::OBrace:
        return "'{'";
    case XTokenKind::CBrace:
        return "'}'";
    case XTokenKind::OParen:
        return "'('";
    case XTokenKind::CParen:
        return "')'";
    case XTokenKind::OBracket:
        return "'['";
    case XTokenKind::CBracket:
        return "']'";
    case XTokenKind::OAngle:
        return "'<'";
    case XTokenKind::CAngle:
        return "'>'";
    case XTokenKind::Dot:
        return "'.'";
    case XTokenKind::Comma:
        return "','";
    case XTokenKind::Semicolon:
        return "';'";
    case XTokenKind::Template:
        return "'template'";
    case XTokenKind::Word:
        return "WORD";
    case XTokenKind::Dword:
        return "DWORD";
    case XTokenKind::FloatType:
        return "FLOAT";
    case XTokenKind::DoubleType:
        return "DOUBLE";
    case XTokenKind::Char:
        return "CHAR";
    case XTokenKind::Uchar:
        return "UCHAR";
    case XTokenKind::Sword:
        return "SWORD";
    case XTokenKind::Sdword:
        return "SDWORD";
    case XTokenKind::Void:
        return "VOID";
    case XTokenKind::Lpstr:
        return "LPSTR";
    case XTokenKind::Unicode:
        return "UNICODE";
    case XTokenKind::Cstring:
        return "CSTRING";
    case XTokenKind::Array:
        return "'array'";
    case XTokenKind::Error:
        return "a bad token";
    }
    return "a token";
}

// Adds the token's own text or value where it has one, for "found ..." messages.
std::string DescribeToken(const XToken& token) {
    switch (token.kind) {
    case XTokenKind::Name:
        return "name " + Quoted(token.text);
    case XTokenKind::String:
        return "string " + Quoted(token.text);
    case XTokenKind::Integer:
    case XTokenKind::Float:
        // Number tokens that carry no text are described by their integer field.
        if (!token.text.empty())
            return "number " + Quoted(token.text);
        return "integer " + std::to_string(token.integer);
    case XTokenKind::Guid:
        return "GUID " + token.guid.Format();
    default:
        return std::string(TokenDescription(token.kind));
    }
}

XTextTokenizer::XTextTokenizer(std::string_view text, std::string_view fileName)
    : text_(text), fileName_(fileName) {}

// Keeps the offset, line and line start of its last answer. A later offset counts only the
// newlines in between, and an earlier one starts again from the beginning.
XPlace XTextTokenizer::PlaceAt(std::size_t offset) {
    if (offset > text_.size())
        offset = text_.size();
    if (offset < placeOffset_) {
        placeOffset_ = 0;
        placeLine_ = 1;
        placeLineStart_ = 0;
    }
    const char* base = text_.data();
    const std::size_t newlines = CountNewlines(base + placeOffset_, base + offset);
    if (newlines > 0) {
        placeLine_ += static_cast<std::uint32_t>(newlines);
        // At least one newline lies before offset, so this backward walk stops inside the text.
        std::size_t last = offset;
        while (base[last - 1] != '\n')
            --last;
        placeLineStart_ = last;
    }
    placeOffset_ = offset;
    XPlace place;
    place.isText = true;
    place.line = placeLine_;
    place.column =
        static_cast<std::uint32_t>(offset - placeLineStart_ + 1) + (placeLine_ == 1 ? kHeaderColumns : 0);
    place.byte = offset + kHeaderColumns;
    return place;
}

// Keeps the error in error_ and also returns it, so callers can either report it or just return
// false.
XError XTextTokenizer::Fail(XErrorKind kind, std::size_t offset, std::string_view what) {
    error_ = MakeError(kind, fileName_, Where(offset), what);
    return error_;
}

// A comment runs up to its newline and stops there. The newline is then skipped as space on the
// next pass, and a lone '/' is not a comment.
void XTextTokenizer::SkipBlank() {
    const std::size_t size = text_.size();
    while (position_ < size) {
        const char c = text_[position_];
        if (IsSpace(c)) {
            ++position_;
        } else if (c == '#' || (c == '/' && position_ + 1 < size && text_[position_ + 1] == '/')) {
            // A comment with no newline after it ends the text.
            const void* newline = std::memchr(text_.data() + position_, '\n', size - position_);
            position_ =
                newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data()) : size;
        } else {
            return;
        }
    }
}

// Skips the ',' and ';' that separate data values, plus whitespace and comments, in any mix. A '/'
// that does not start a comment ends the skipping.
void XTextTokenizer::SkipSeparators() {
    const char* const base = text_.data();
    const char* const end = base + text_.size();
    const char* p = base + position_;
    for (;;) {
        while (p < end && (ClassOf(*p) & (kSpace | kSeparator)))
            ++p;
        // SkipBlank is only called for a '#' or '/'. It handles runs of comments and spaces, and
        // then separators are checked again.
        if (p >= end || !(ClassOf(*p) & kCommentStart))
            break;
        position_ = static_cast<std::size_t>(p - base);
        SkipBlank();
        p = base + position_;
        if (p >= end || !(ClassOf(*p) & (kSpace | kSeparator)))
            break;
    }
    position_ = static_cast<std::size_t>(p - base);
}

// Finds the longest number spelling first and then decides. Example: "3DObject" stops at 'D' and
// becomes a name. "12-3" ends at the '-' as the integer 12, since a '-' after the start does not
// make a name.
XToken XTextTokenizer::LexNumberOrName(std::size_t start) {
    const std::size_t size = text_.size();
    std::size_t i = start;
    if (i < size && (text_[i] == '-' || text_[i] == '+'))
        ++i;
    while (i < size && IsDigit(text_[i]))
        ++i;
    bool isFloat = false;
    if (i < size && text_[i] == '.') {
        isFloat = true;
        ++i;
        while (i < size && IsDigit(text_[i]))
            ++i;
    }
    if (i < size && (text_[i] == 'e' || text_[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < size && (text_[j] == '-' || text_[j] == '+'))
            ++j;
        if (j < size && IsDigit(text_[j])) {
            isFloat = true;
            i = j;
            while (i < size && IsDigit(text_[i]))
                ++i;
        }
    }
    // '#' continues only a spelling with a '.' or an exponent, so "1#x" stays the integer 1.
    if (i < size && text_[i] == '#' && isFloat) {
        // "1.#QNAN0", "-1.#IND00", "1.#INF00" as some exporters print NaN and infinity.
        ++i;
        while (i < size && (IsAlpha(text_[i]) || IsDigit(text_[i])))
            ++i;
    } else if (i < size && (IsNameChar(text_[i])) && !(text_[i] == '-' && i > start)) {
        // Not a number after all: a name that starts with digits ("3DObject").
        while (i < size && IsNameChar(text_[i]))
            ++i;
        XToken token;
        token.kind = XTokenKind::Name;
        token.offset = start;
        token.text = text_.substr(start, i - start);
        position_ = i;
        return token;
    }
    XToken token;
    token.kind = isFloat ? XTokenKind::Float : XTokenKind::Integer;
    token.offset = start;
    token.text = text_.substr(start, i - start);
    position_ = i;
    return token;
}

// Returns an Error token, with error_ set, on a bad GUID, an unterminated string or GUID, or an
// unknown byte. position_ is then left where it was.
XToken XTextTokenizer::Next() {
    SkipBlank();
    XToken token;
    token.offset = position_;
    const std::size_t size = text_.size();
    if (position_ >= size) {
        token.kind = XTokenKind::End;
        return token;
    }
    const char c = text_[position_];
    auto single = [&](XTokenKind kind) {
        token.kind = kind;
        ++position_;
        return token;
    };
    switch (c) {
    case '{':
        return single(XTokenKind::OBrace);
    case '}':
        return single(XTokenKind::CBrace);
    case '(':
        return single(XTokenKind::OParen);
    case ')':
        return single(XTokenKind::CParen);
    case '[':
        return single(XTokenKind::OBracket);
    case ']':
        return single(XTokenKind::CBracket);
    case ',':
        return single(XTokenKind::Comma);
    case ';':
        return single(XTokenKind::Semicolon);
    case '>':
        return single(XTokenKind::CAngle);
    // ".5" lexes as a number; a '.' before anything else is the Dot token.
    case '.':
        if (position_ + 1 < size && IsDigit(text_[position_ + 1]))
            return LexNumberOrName(position_);
        return single(XTokenKind::Dot);
    case '<': {
        const std::size_t start = position_;
        std::size_t end = start + 1;
        // A GUID must close with '>' within 64 bytes and on the same line. Running out of text
        // counts as Truncated, and any other failure as Syntax.
        constexpr std::size_t kLongestGuid = 64;
        while (end < size && end - start < kLongestGuid && text_[end] != '>' && text_[end] != '\n')
            ++end;
        if (end >= size || text_[end] != '>') {
            Fail(end >= size ? XErrorKind::Truncated : XErrorKind::Syntax, start, "unterminated GUID");
            token.kind = XTokenKind::Error;
            return token;
        }
        auto guid = Guid::Parse(text_.substr(start, end - start + 1));
        if (!guid) {
            Fail(XErrorKind::Syntax, start, "bad GUID " + Quoted(text_.substr(start, end - start + 1)));
            token.kind = XTokenKind::Error;
            return token;
        }
        token.kind = XTokenKind::Guid;
        token.guid = *guid;
        position_ = end + 1;
        return token;
    }
    case '"': {
        const std::size_t start = position_;
        std::size_t end = start + 1;
        // Strings have no escapes and end at the next '"'. A newline first makes it a syntax
        // error.
        while (end < size && text_[end] != '"' && text_[end] != '\n')
            ++end;
        if (end >= size || text_[end] != '"') {
            Fail(end >= size ? XErrorKind::Truncated : XErrorKind::Syntax, start, "unterminated string");
            token.kind = XTokenKind::Error;
            return token;
        }
        token.kind = XTokenKind::String;
        token.text = text_.substr(start + 1, end - start - 1);
        position_ = end + 1;
        return token;
    }
    default:
        break;
    }
    // '-' and '+' go to the number lexer even when no digit follows.
    if (IsDigit(c) || c == '-' || c == '+')
        return LexNumberOrName(position_);
    if (IsAlpha(c)) {
        std::size_t end = position_ + 1;
        while (end < size && IsNameChar(text_[end]))
            ++end;
        token.kind = XTokenKind::Name;
        token.text = text_.substr(position_, end - position_);
        position_ = end;
        return token;
    }
    // A printable byte is shown as itself, any other byte as two lowercase hex digits.
    std::string what = "unexpected character ";
    if (c >= 0x20 && c < 0x7f)
        what += std::string("'") + c + "'";
    else
        what += "0x" + std::string(1, "0123456789abcdef"[(static_cast<unsigned char>(c) >> 4) & 15]) +
                "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
    Fail(XErrorKind::Syntax, position_, what);
    token.kind = XTokenKind::Error;
    return token;
}

// Restores only the position. A peeked Error token still leaves its error in error_.
XToken XTextTokenizer::Peek() {
    const std::size_t saved = position_;
    XToken token = Next();
    position_ = saved;
    return token;
}

// Re-lexes at the current position to name what was actually found, then restores the position.
// End of text reports Truncated.
bool XTextTokenizer::FailExpected(std::string_view what) {
    const std::size_t at = position_;
    const XError saved = error_;
    XToken found = Next();
    position_ = at;
    // Next has already put its more specific error in error_.
    if (found.kind == XTokenKind::Error)
        return false; // the token's own fault says more than "expected ..."
    error_ = saved;
    Fail(found.kind == XTokenKind::End ? XErrorKind::Truncated : XErrorKind::Syntax, at,
         "expected " + std::string(what) + ", found " + DescribeToken(found));
    return false;
}

// Handles the '#' spellings after a number. INF keeps the sign, and every NaN form gives a quiet
// NaN without one. Digits after the word are skipped, as in "1.#INF00".
bool XTextTokenizer::ParseNanOrInfinity(const char*& cursor, double sign, double& value) {
    const char* end = text_.data() + text_.size();
    if (cursor >= end || *cursor != '#')
        return false;
    const char* word = cursor + 1;
    const char* wordEnd = word;
    while (wordEnd < end && IsAlpha(*wordEnd))
        ++wordEnd;
    const std::string_view name(word, static_cast<std::size_t>(wordEnd - word));
    if (name == "INF")
        value = sign * std::numeric_limits<double>::infinity();
    else if (name == "QNAN" || name == "IND" || name == "SNAN" || name == "NAN")
        value = std::numeric_limits<double>::quiet_NaN();
    else
        return false;
    // Words other than these four make the caller report a bad number.
    while (wordEnd < end && IsDigit(*wordEnd))
        ++wordEnd;
    cursor = wordEnd;
    return true;
}

// Records the value's start in lastValue_ so that range errors point at it.
bool XTextTokenizer::ReadDouble(double& value) {
    SkipSeparators();
    lastValue_ = position_;
    const char* begin = text_.data() + position_;
    const char* end = text_.data() + text_.size();
    const char* cursor = begin;
    // from_chars does not accept a leading '+', so it is stepped over here.
    if (cursor < end && *cursor == '+')
        ++cursor;
    auto [stop, error] = std::from_chars(cursor, end, value);
    if (error == std::errc::invalid_argument)
        return FailExpected("a number");
    if (error == std::errc::result_out_of_range) {
        // Overflow becomes infinity and underflow zero, as C's strtod would have it.
        const bool negative = *cursor == '-';
        std::size_t e = 0;
        while (cursor + e < stop && cursor[e] != 'e' && cursor[e] != 'E')
            ++e;
        // Only the sign of the exponent decides the out-of-range case. Example: "1e-400" becomes
        // 0.0 and "1e400" becomes infinity.
        const bool tiny = cursor + e < stop && cursor[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
    }
    // from_chars reads "1." from "1.#INF" and stops at '#', and the word that follows replaces the
    // value.
    if (stop < end && *stop == '#') {
        if (!ParseNanOrInfinity(stop, *begin == '-' ? -1.0 : 1.0, value)) {
            Fail(XErrorKind::BadNumber, position_, "bad number");
            return false;
        }
    }
    // Letters, digits, dots or a '+' stuck to the number make it a bad number. The message quotes
    // the whole glued run.
    if (stop < end && (IsNameChar(*stop) || *stop == '+')) {
        const char* bad = stop;
        while (bad < end && (IsNameChar(*bad) || *bad == '+' || *bad == '#'))
            ++bad;
        Fail(XErrorKind::BadNumber, position_,
             "bad number " + Quoted(std::string_view(begin, static_cast<std::size_t>(bad - begin))));
        return false;
    }
    position_ = static_cast<std::size_t>(stop - text_.data());
    return true;
}

// Fast path first. When that fails, from_chars is tried directly into a float, with ReadDouble as
// the last step.
bool XTextTokenizer::ReadFloat(float& value) {
    SkipSeparators();
    lastValue_ = position_;
    const char* begin = text_.data() + position_;
    const char* end = text_.data() + text_.size();
    const char* cursor = begin;
    if (cursor < end && *cursor == '+')
        ++cursor;
    // After a '+', a '-' must not follow. Otherwise "+-1" would be taken by ScanPlainDecimal as
    // -1.
    if (cursor == begin || (cursor < end && *cursor != '-')) {
        PlainDecimal decimal;
        if (ScanPlainDecimal(cursor, end, decimal) && PlainDecimalToFloat(decimal, value)) {
            position_ = static_cast<std::size_t>(decimal.stop - text_.data());
            return true;
        }
    }
    // A clean from_chars result without odd trailing bytes is taken as it stands.
    auto [stop, error] = std::from_chars(cursor, end, value);
    if (error != std::errc() || (stop < end && (*stop == '#' || IsNameChar(*stop) || *stop == '+'))) {
        // The rare spellings (NaN, out of range, faults) go the long way.
        double wide = 0;
        if (!ReadDouble(wide))
            return false;
        value = static_cast<float>(wide);
        return true;
    }
    position_ = static_cast<std::size_t>(stop - text_.data());
    return true;
}

// Works like ReadFloat. A whole value written as a float is also accepted, and a fractional one is
// refused.
bool XTextTokenizer::ReadInteger(std::int64_t& value) {
    SkipSeparators();
    lastValue_ = position_;
    const char* begin = text_.data() + position_;
    const char* end = text_.data() + text_.size();
    const char* cursor = begin;
    if (cursor < end && *cursor == '+')
        ++cursor;
    if (cursor == begin || (cursor < end && *cursor != '-')) {
        PlainDecimal decimal;
        // Only digits with no '.' or exponent take the fast path, and only up to the largest
        // int64.
        if (ScanPlainDecimal(cursor, end, decimal) && decimal.integral && decimal.exponent == 0 &&
            decimal.digits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            const auto magnitude = static_cast<std::int64_t>(decimal.digits);
            value = decimal.negative ? -magnitude : magnitude;
            position_ = static_cast<std::size_t>(decimal.stop - text_.data());
            return true;
        }
    }
    auto [stop, error] = std::from_chars(cursor, end, value);
    if (error == std::errc::invalid_argument)
        return FailExpected("an integer");
    // Same trailing-byte rule as ReadDouble. A '.' after the digits falls through to the float
    // reading below.
    if (error == std::errc() && (stop >= end || !(IsNameChar(*stop) || *stop == '#' || *stop == '+'))) {
        position_ = static_cast<std::size_t>(stop - text_.data());
        return true;
    }
    // "3.0" where an integer belongs is taken when it is whole.
    const std::size_t start = position_;
    double wide = 0;
    if (!ReadDouble(wide))
        return false;
    // The bound stays just under 2^63, so the cast cannot overflow. Example: "3.0" gives 3, while
    // "3.5" resets position_ and fails.
    if (!(wide >= -9.2e18 && wide <= 9.2e18) || wide != std::floor(wide)) {
        position_ = start;
        const char* bad = begin;
        while (bad < end && (IsNameChar(*bad) || *bad == '+' || *bad == '#'))
            ++bad;
        Fail(XErrorKind::BadNumber, start,
             "expected an integer, found " +
                 Quoted(std::string_view(begin, static_cast<std::size_t>(bad - begin))));
        return false;
    }
    value = static_cast<std::int64_t>(wide);
    return true;
}

// Checking for the quote first gives "expected a string". The string token itself then reports an
// unterminated string.
bool XTextTokenizer::ReadString(std::string_view& value) {
    SkipSeparators();
    lastValue_ = position_;
    // Only a quote opens a string, so a bare name where a string belongs is refused here.
    if (position_ >= text_.size() || text_[position_] != '"')
        return FailExpected("a string");
    XToken token = Next();
    if (token.kind != XTokenKind::String)
        return false;
    value = token.text;
    return true;
}

bool XTextTokenizer::ReadFloats(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        float value = 0;
        if (!ReadFloat(value))
            return false;
        std::memcpy(out + i * 4, &value, 4);
    }
    return true;
}

// Each value must lie between INT32_MIN and UINT32_MAX. Negative values are stored as their 32-bit
// two's complement, so -1 is stored as 0xFFFFFFFF.
bool XTextTokenizer::ReadDwords(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t value = 0;
        if (!ReadInteger(value))
            return false;
        if (value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::uint32_t>::max()) {
            Fail(XErrorKind::BadNumber, lastValue_, std::to_string(value) + " does not fit in a DWORD");
            return false;
        }
        // The conversion to uint32 is modulo 2^32, so signed and unsigned spellings of the same
        // bits are stored alike.
        const auto word = static_cast<std::uint32_t>(value);
        std::memcpy(out + i * 4, &word, 4);
    }
    return true;
}

// Consumes separators after an object's data. The text form never fails here.
bool XTextTokenizer::EndData() {
    SkipSeparators();
    return true;
}

} // namespace morvane::xfile
