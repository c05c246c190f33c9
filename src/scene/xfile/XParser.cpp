/*
 * Parses the decompressed payload of an X file into template declarations and a tree of data
 * objects, appending both to an XFileContents. ParseXPayload picks a text or binary tokenizer from
 * the encoding and runs a Parser over it through RunGuarded, which turns thrown exceptions into
 * errors. Parser::Run reads top-level tokens: a template keyword leads to ParseTemplate,
 * ParseRestriction and ParseMember, and a name leads to ParseObject. ParseObject reads the
 * object's values through ReadData, ReadArray and ReadPrimitive, then its child objects and
 * references. Array sizes come from earlier integer members, kept on a stack shared by nesting
 * levels. Object counts and array lengths are checked against the payload size and the values
 * still left before memory is reserved.
 */
#include "scene/xfile/XParser.h"

#include "scene/xfile/XBinaryTokenizer.h"
#include "scene/xfile/XLargeBuffer.h"
#include "scene/xfile/XTextTokenizer.h"
#include "scene/xfile/XToken.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace morvane::xfile {

namespace {

// How a token reads in a template declaration: None means an ordinary name or a token with no
// keyword meaning, and Unsupported marks ULONGLONG, which is recognised only so that ParseMember
// can refuse it.
enum class Keyword : std::uint8_t { None, Template, Array, Primitive, Void, Unsupported };

// The primitive field means something only when keyword is Primitive; otherwise it keeps its Dword
// default.
struct KeywordInfo {
    Keyword keyword = Keyword::None;
    XPrimitive primitive = XPrimitive::Dword;
};

// Case is folded for ASCII letters only, and other bytes are compared as they are; "float" equals
// "FLOAT", and strings of different lengths are unequal at once.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Keywords come as their own tokens in binary and as names in text; reserved words are matched
// without regard to case, as the published templates themselves mix "FLOAT" and "float".
KeywordInfo KeywordOf(const XToken& token) {
    // Builds the result for a primitive type keyword.
    auto primitive = [](XPrimitive p) { return KeywordInfo{Keyword::Primitive, p}; };
    // Binary keyword tokens carry their meaning in their kind; only Name tokens go on to be
    // matched as text, and every other kind reads as None.
    switch (token.kind) {
    case XTokenKind::Template:
        return {Keyword::Template};
    case XTokenKind::Array:
        return {Keyword::Array};
    case XTokenKind::Word:
        return primitive(XPrimitive::Word);
    case XTokenKind::Dword:
        return primitive(XPrimitive::Dword);
    case XTokenKind::FloatType:
        return primitive(XPrimitive::Float);
    case XTokenKind::DoubleType:
        return primitive(XPrimitive::Double);
    case XTokenKind::Char:
        return primitive(XPrimitive::Char);
    case XTokenKind::Uchar:
        return primitive(XPrimitive::Uchar);
    case XTokenKind::Sword:
        return primitive(XPrimitive::Sword);
    case XTokenKind::Sdword:
        return primitive(XPrimitive::Sdword);
    // All three string token kinds read as the single String primitive.
    case XTokenKind::Lpstr:
    case XTokenKind::Unicode:
    case XTokenKind::Cstring:
        return primitive(XPrimitive::String);
    case XTokenKind::Void:
        return {Keyword::Void};
    case XTokenKind::Name:
        break;
    default:
        return {};
    }
    // BYTE and STRING are reachable only through this table, as no token kind above maps to them.
    static constexpr std::pair<std::string_view, XPrimitive> kNames[] = {
        {"WORD", XPrimitive::Word},      {"DWORD", XPrimitive::Dword},  {"FLOAT", XPrimitive::Float},
        {"DOUBLE", XPrimitive::Double},  {"CHAR", XPrimitive::Char},    {"UCHAR", XPrimitive::Uchar},
        {"BYTE", XPrimitive::Byte},      {"SWORD", XPrimitive::Sword},  {"SDWORD", XPrimitive::Sdword},
        {"STRING", XPrimitive::String},  {"LPSTR", XPrimitive::String}, {"CSTRING", XPrimitive::String},
        {"UNICODE", XPrimitive::String},
    };
    const std::string_view text = token.text;
    // The longest reserved word, ULONGLONG, has nine characters, so longer names skip every
    // comparison below.
    if (text.size() > 9)
        return {};
    for (const auto& [name, value] : kNames) {
        if (EqualsIgnoringCase(text, name))
            return primitive(value);
    }
    if (EqualsIgnoringCase(text, "template"))
        return {Keyword::Template};
    if (EqualsIgnoringCase(text, "array"))
        return {Keyword::Array};
    if (EqualsIgnoringCase(text, "VOID"))
        return {Keyword::Void};
    // ULONGLONG is recognised so that it is refused as an unsupported type rather than looked up
    // as a template name.
    if (EqualsIgnoringCase(text, "ULONGLONG"))
        return {Keyword::Unsupported};
    return {};
}

// Inclusive bounds a parsed integer must lie within.
struct IntegerRange {
    std::int64_t low;
    std::int64_t high;
};

// Each range admits both the signed and the unsigned reading of the width, so a WORD accepts
// -32768 through 65535; -1 and 65535 both fit and are stored as the same two bytes. The default
// covers the 4-byte integer types.
IntegerRange RangeOf(XPrimitive primitive) {
    switch (primitive) {
    case XPrimitive::Word:
    case XPrimitive::Sword:
        return {-32768, 65535};
    case XPrimitive::Char:
    case XPrimitive::Uchar:
    case XPrimitive::Byte:
        return {-128, 255};
    default:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max()};
    }
}

// GrowLarge is given the final size before the insert, so the vector's growth goes through it
// rather than through insert.
void Append(std::vector<std::uint8_t>& data, const void* bytes, std::size_t count) {
    GrowLarge(data, data.size() + count);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    data.insert(data.end(), first, first + count);
}

// Members a template may have to be read as a run of DWORDs (MeshFace and its like).
constexpr std::size_t kMaxDwordRecordMembers = 8;

// A template made only of DWORD or SDWORD members, single or arrays sized by earlier members: its data
// is the very sequence of values the input gives, so arrays of it are read without going member by
// member through the general path.
bool IsDwordRecord(const XTemplate& record) {
    // The member limit matches the kept arrays in DwordRecordSize and ReadDwordRecord. Members of
    // template type have no primitive and so fail this test.
    if (record.members.empty() || record.members.size() > kMaxDwordRecordMembers)
        return false;
    for (const XMember& member : record.members) {
        if (member.primitive != XPrimitive::Dword && member.primitive != XPrimitive::Sdword)
            return false;
    }
    return true;
}

// Values of one such record lying whole in values[0, available), or 0 when it does not: then the
// general path reads it, and reports whatever is wrong.
std::size_t DwordRecordSize(const XTemplate& record, const std::uint8_t* values, std::size_t available) {
    // kept holds each single member's value at its member index, so a later dimension can find it
    // through dimensionMembers; array members leave their slot at 0.
    std::uint64_t kept[kMaxDwordRecordMembers] = {};
    std::size_t used = 0;
    for (std::size_t index = 0; index < record.members.size(); ++index) {
        const XMember& member = record.members[index];
        if (member.dimensions.empty()) {
            if (used >= available)
                return 0;
            // Each value takes 4 bytes, so value number used starts at byte used * 4.
            kept[index] = LoadU32(values + used * 4);
            ++used;
            continue;
        }
        // For a record {DWORD n; array DWORD idx[n];} with values 3,0,1,2 and available 4: n is 3
        // and used 1, count 3 fits in the 3 left, and 4 is returned. With available 3 the check
        // fails and 0 is returned. A zero dimension makes the member take no values.
        std::uint64_t count = 1;
        for (std::size_t d = 0; d < member.dimensions.size(); ++d) {
            const XArrayDimension& dimension = member.dimensions[d];
            count *= dimension.memberName.empty() ? dimension.fixedCount : kept[member.dimensionMembers[d]];
            if (count > available - used)
                return 0;
        }
        used += static_cast<std::size_t>(count);
    }
    return used;
}

// Every object costs its record here and a frame or mesh in the scene built from it, about a kilobyte in
// all, however little of the file it took: "Frame{}" is seven bytes. Real objects carry their data (a
// frame its matrix, a mesh its vertices), so a file holding more objects than one per this many bytes of
// its (decompressed) content is refused rather than allowed to take a hundred times its size in memory.
constexpr std::size_t kMinBytesPerObject = 64;
// The floor keeps small files workable; a 1 MiB payload gets 4096 + 1048576 / 64 = 20480 objects.
constexpr std::size_t kMinObjectBudget = 4096;

// Parser instances are built once per payload by RunGuarded; Stream is XTextTokenizer or
// XBinaryTokenizer, and only the DWORD record copy in ReadDwordRecords depends on which.
template <class Stream> class Parser {
public:
    Parser(Stream& stream, const XTemplateRegistry& templates, XFileContents& contents,
           std::size_t payloadBytes)
        : stream_(stream), templates_(templates), contents_(contents),
          objectBudget_(kMinObjectBudget + payloadBytes / kMinBytesPerObject) {}

    // Top-level loop: stray separators are skipped, End is success, and an Error token returns the
    // tokenizer's own error. Only a name can start an object, which is read at depth 1.
    Status Run() {
        for (;;) {
            const XToken token = stream_.Next();
            if (token.kind == XTokenKind::End)
                return {};
            if (token.kind == XTokenKind::Error)
                return stream_.Error();
            if (token.kind == XTokenKind::Semicolon || token.kind == XTokenKind::Comma)
                continue;
            const KeywordInfo keyword = KeywordOf(token);
            if (keyword.keyword == Keyword::Template) {
                if (auto status = ParseTemplate(); !status)
                    return status;
                continue;
            }
            if (token.kind == XTokenKind::Name) {
                auto object = ParseObject(token, 1);
                if (!object)
                    return object.Error();
                // An object reaches contents only once it is read whole with all its children; on
                // failure the partly read one is discarded.
                contents_.objects.push_back(std::move(*object));
                continue;
            }
            return Fail(XErrorKind::Syntax, token.offset,
                        "expected a template or a data object, found " + DescribeToken(token));
        }
    }

private:
    // The stream builds every error, given the kind, offset and message.
    XError Fail(XErrorKind kind, std::size_t offset, std::string_view what) {
        return stream_.Fail(kind, offset, what);
    }

    // The token that should have been something else; the end of the input is a truncation.
    XError Unexpected(const XToken& token, std::string_view expected) {
        // An Error token means the tokenizer already has its own error, which is returned instead
        // of a generic message.
        if (token.kind == XTokenKind::Error)
            return stream_.Error();
        return Fail(token.kind == XTokenKind::End ? XErrorKind::Truncated : XErrorKind::Syntax, token.offset,
                    "expected " + std::string(expected) + ", found " + DescribeToken(token));
    }

    // A binary integer token carries its value with empty text. Text is parsed as an unsigned
    // 32-bit decimal that must fill the whole token: "12" gives 12, while "12a", "-1" and
    // "4294967296" are refused as BadNumber.
    Expected<std::uint32_t> DimensionValue(const XToken& token) {
        if (token.kind == XTokenKind::Integer && token.text.empty())
            return token.integer;
        std::uint32_t value = 0;
        const char* begin = token.text.data();
        const char* end = begin + token.text.size();
        auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || stop != end)
            return Fail(XErrorKind::BadNumber, token.offset, "bad array size " + DescribeToken(token));
        return value;
    }

    // Reads name, '{', an optional GUID, then members and bracketed restrictions in any order
    // until '}'. CheckTemplate's error is reported at the template name. The checked template
    // joins the parser's registry, so later members and objects in this file can use it, and it is
    // also listed in declaredTemplates.
    Status ParseTemplate() {
        const XToken nameToken = stream_.Next();
        if (nameToken.kind != XTokenKind::Name)
            return Unexpected(nameToken, "a template name");
        XTemplate record;
        record.name = std::string(nameToken.text);
        XToken token = stream_.Next();
        if (token.kind != XTokenKind::OBrace)
            return Unexpected(token, "'{' after template '" + record.name + "'");
        token = stream_.Next();
        if (token.kind == XTokenKind::Guid) {
            record.guid = token.guid;
            token = stream_.Next();
        }
        // Only '}' ends the loop; End or Error tokens reach ParseMember, where they are reported
        // as truncation or as the tokenizer's error.
        for (;;) {
            if (token.kind == XTokenKind::CBrace)
                break;
            if (token.kind == XTokenKind::OBracket) {
                if (auto status = ParseRestriction(record); !status)
                    return status;
                token = stream_.Next();
                continue;
            }
            if (auto status = ParseMember(record, token); !status)
                return status;
            token = stream_.Next();
        }
        auto checked = CheckTemplate(std::move(record));
        if (!checked)
            return Fail(checked.Error().kind, nameToken.offset, checked.Error().message);
        auto shared = std::make_shared<const XTemplate>(std::move(*checked));
        templates_.AddChecked(shared);
        contents_.declaredTemplates.push_back(std::move(shared));
        return {};
    }

    // Runs after '[' has been read. "[...]" makes the template open; otherwise a comma-separated
    // list of names, each with an optional GUID, restricts the children. "[]" is refused, since
    // the first token must be a name.
    Status ParseRestriction(XTemplate& record) {
        XToken token = stream_.Next();
        if (token.kind == XTokenKind::Dot) {
            // The first dot is already read, so two more complete the ellipsis.
            for (int dots = 1; dots < 3; ++dots) {
                token = stream_.Next();
                if (token.kind != XTokenKind::Dot)
                    return Unexpected(token, "'...'");
            }
            token = stream_.Next();
            if (token.kind != XTokenKind::CBracket)
                return Unexpected(token, "']'");
            record.restriction = XRestriction::Open;
            return {};
        }
        record.restriction = XRestriction::Restricted;
        for (;;) {
            if (token.kind != XTokenKind::Name)
                return Unexpected(token, "a template name in the restriction list");
            XTemplateRef allowed{std::string(token.text), std::nullopt};
            token = stream_.Next();
            if (token.kind == XTokenKind::Guid) {
                allowed.guid = token.guid;
                token = stream_.Next();
            }
            record.allowedChildren.push_back(std::move(allowed));
            if (token.kind == XTokenKind::CBracket)
                return {};
            if (token.kind != XTokenKind::Comma)
                return Unexpected(token, "',' or ']'");
            token = stream_.Next();
        }
    }

    // The first token is already read by the caller. A member is an optional "array", a type that
    // is a primitive keyword or an earlier declared template, an optional name, then for arrays
    // one or more [size] parts, each a member name or an integer.
    Status ParseMember(XTemplate& record, XToken token) {
        XMember member;
        KeywordInfo keyword = KeywordOf(token);
        const bool isArray = keyword.keyword == Keyword::Array;
        if (isArray) {
            token = stream_.Next();
            keyword = KeywordOf(token);
        }
        if (keyword.keyword == Keyword::Primitive) {
            member.primitive = keyword.primitive;
        } else if (keyword.keyword == Keyword::Void || keyword.keyword == Keyword::Unsupported) {
            return Fail(XErrorKind::BadTemplate, token.offset,
                        "template '" + record.name + "': unsupported member type " + DescribeToken(token));
        } else if (token.kind == XTokenKind::Name && keyword.keyword == Keyword::None) {
            member.templateType = templates_.Find(token.text);
            if (!member.templateType)
                return Fail(XErrorKind::UnknownTemplate, token.offset,
                            "template '" + record.name + "': unknown member type '" +
                                std::string(token.text) + "'");
        } else {
            return Unexpected(token, "a member type in template '" + record.name + "'");
        }

        // The member name is peeked, so a keyword or bracket after the type is left for the code
        // that handles it.
        XToken next = stream_.Peek();
        if (next.kind == XTokenKind::Name && KeywordOf(next).keyword == Keyword::None) {
            stream_.Next();
            member.name = std::string(next.text);
            next = stream_.Peek();
        }
        if (isArray) {
            if (next.kind != XTokenKind::OBracket)
                return Unexpected(next, "'[' after array '" + member.name + "'");
            // Each bracket pair adds one dimension; "[3][n]" gives a fixed dimension of 3 and one
            // sized by member n.
            while (next.kind == XTokenKind::OBracket) {
                stream_.Next();
                const XToken size = stream_.Next();
                XArrayDimension dimension;
                if (size.kind == XTokenKind::Name) {
                    dimension.memberName = std::string(size.text);
                } else if (size.kind == XTokenKind::Integer) {
                    auto value = DimensionValue(size);
                    if (!value)
                        return value.Error();
                    dimension.fixedCount = *value;
                } else {
                    return Unexpected(size, "an array size");
                }
                member.dimensions.push_back(std::move(dimension));
                const XToken close = stream_.Next();
                if (close.kind != XTokenKind::CBracket)
                    return Unexpected(close, "']'");
                next = stream_.Peek();
            }
        }
        // Real files sometimes drop the semicolon after the last member.
        if (next.kind == XTokenKind::Semicolon)
            stream_.Next();
        else if (next.kind == XTokenKind::Error)
            return stream_.Error();
        // The member is added only after all its parts have been read.
        record.members.push_back(std::move(member));
        return {};
    }

    // Depth is checked first, then the object budget, then the template lookup. After that the
    // header is read: an optional name, an optional GUID, '{', and an optional GUID inside the
    // braces. Then come the data values, and last the children and references up to '}'.
    Expected<std::unique_ptr<XObject>> ParseObject(const XToken& typeToken, std::size_t depth) {
        if (depth > kMaxNestingDepth)
            return Fail(XErrorKind::TooDeep, typeToken.offset,
                        "objects nest deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        // Every object entered counts toward the budget, nested ones included, even if it later
        // fails.
        if (++objectCount_ > objectBudget_)
            return Fail(XErrorKind::BadCount, typeToken.offset,
                        "more than " + std::to_string(objectBudget_) +
                            " objects, more than a file of this size describes");
        auto record = templates_.Find(typeToken.text);
        if (!record)
            return Fail(XErrorKind::UnknownTemplate, typeToken.offset,
                        "object of unknown template '" + std::string(typeToken.text) + "'");
        std::string name;
        std::optional<Guid> guid;
        XToken token = stream_.Next();
        if (token.kind == XTokenKind::Name) {
            name = std::string(token.text);
            token = stream_.Next();
        }
        if (token.kind == XTokenKind::Guid) {
            guid = token.guid;
            token = stream_.Next();
        }
        if (token.kind != XTokenKind::OBrace)
            return Unexpected(token, "'{' to open the '" + record->name + "' object");
        // A GUID just inside the brace replaces one given before it.
        const XToken maybeGuid = stream_.Peek();
        if (maybeGuid.kind == XTokenKind::Guid) {
            guid = maybeGuid.guid;
            stream_.Next();
        }

        // Checked before anything is reserved for it: the declared layout may describe far more data
        // than the file could hold.
        if (record->minimumValues > stream_.MaxRemainingValues())
            return Fail(XErrorKind::BadCount, typeToken.offset,
                        "object of template '" + record->name + "' needs at least " +
                            std::to_string(record->minimumValues) +
                            " values, more than the rest of the file can hold");
        // The values were checked against the stream's remaining capacity just above, so the
        // object and its reservations follow only for data the file could hold.
        auto object = std::make_unique<XObject>(record, std::move(name), guid);
        object->place = stream_.PlaceAt(typeToken.offset);
        auto& data = object->MutableData();
        if (record->fixedSize)
            data.reserve(*record->fixedSize);
        auto& offsets = object->MutableMemberOffsets();
        // Offsets hold one start per top-level member plus the end pushed after ReadData, so
        // member i spans offsets[i] to offsets[i+1]; {FLOAT x; FLOAT y;} gives 0, 4, 8.
        offsets.reserve(record->members.size() + 1);
        if (auto status = ReadData(*record, *object, &offsets); !status)
            return status.Error();
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        // The stream is told the object's values are done; if EndData returns false, parsing ends
        // with the stream's error.
        if (!stream_.EndData())
            return stream_.Error();

        // After the data, a name starts a nested child at depth + 1, '{' starts a reference, and
        // separators are skipped.
        for (;;) {
            token = stream_.Next();
            switch (token.kind) {
            case XTokenKind::CBrace:
                return object;
            case XTokenKind::Semicolon:
            case XTokenKind::Comma:
                continue;
            case XTokenKind::Name: {
                auto child = ParseObject(token, depth + 1);
                if (!child)
                    return child.Error();
                object->MutableChildren().emplace_back(std::move(*child));
                continue;
            }
            case XTokenKind::OBrace: {
                auto reference = ParseReference(token);
                if (!reference)
                    return reference.Error();
                // A reference child is stored with the contents it belongs to.
                object->MutableChildren().emplace_back(std::move(*reference), &contents_);
                continue;
            }
            default:
                return Unexpected(token,
                                  "a child object, a reference or '}' in the '" + record->name + "' object");
            }
        }
    }

    // Accepts "{ name }", "{ GUID }" or "{ name GUID }"; a reference with neither, such as "{}",
    // is refused.
    Expected<XReference> ParseReference(const XToken& open) {
        XReference reference;
        reference.place = stream_.PlaceAt(open.offset);
        XToken token = stream_.Next();
        if (token.kind == XTokenKind::Name) {
            reference.name = std::string(token.text);
            token = stream_.Next();
        }
        if (token.kind == XTokenKind::Guid) {
            reference.guid = token.guid;
            token = stream_.Next();
        }
        if (reference.name.empty() && !reference.guid)
            return Unexpected(token, "a name or GUID in the reference");
        if (token.kind != XTokenKind::CBrace)
            return Unexpected(token, "'}' to close the reference");
        return reference;
    }

    // Reads the values of one template instance into the object's data. Array sizes come from earlier
    // integer members, kept in a stack shared by the nesting levels so no allocation happens per element.
    Status ReadData(const XTemplate& record, XObject& object, std::vector<std::uint32_t>* memberOffsets) {
        auto& data = object.MutableData();
        // This level owns values_[base, base + member count), one slot per member; valuesTop_ is
        // set back to base at the end, so sibling and later nested records reuse the space.
        const std::size_t base = valuesTop_;
        valuesTop_ += record.members.size();
        if (values_.size() < valuesTop_)
            values_.resize(valuesTop_);
        // Slots are zeroed so members not yet read, and array members, read as 0.
        std::fill(values_.begin() + static_cast<std::ptrdiff_t>(base),
                  values_.begin() + static_cast<std::ptrdiff_t>(valuesTop_), 0);
        for (std::size_t index = 0; index < record.members.size(); ++index) {
            const XMember& member = record.members[index];
            // Offsets are recorded only for the top-level record; nested calls pass nullptr
            // because their members are not members of the object.
            if (memberOffsets) {
                // Offsets are 32-bit, so data past 4 GiB cannot be indexed.
                if (data.size() > std::numeric_limits<std::uint32_t>::max())
                    return Fail(XErrorKind::BadCount, stream_.Offset(), "object data larger than 4 GiB");
                memberOffsets->push_back(static_cast<std::uint32_t>(data.size()));
            }
            if (member.dimensions.empty()) {
                // A single integer stores its value in its slot through keep; a single template
                // member recurses with a frame of its own.
                if (member.primitive) {
                    if (auto status = ReadPrimitive(*member.primitive, object, &values_[base + index]);
                        !status)
                        return status;
                } else if (auto status = ReadData(*member.templateType, object, nullptr); !status) {
                    return status;
                }
                continue;
            }
            // Sizes multiply across dimensions with a cap after each step; with each factor and
            // the running count under 2^32, the product fits in 64 bits. [3][n] with n = 4 gives
            // 12.
            std::uint64_t count = 1;
            for (std::size_t d = 0; d < member.dimensions.size(); ++d) {
                const XArrayDimension& dimension = member.dimensions[d];
                const std::uint64_t size = dimension.memberName.empty()
                                               ? dimension.fixedCount
                                               : values_[base + member.dimensionMembers[d]];
                count *= size;
                if (count > std::numeric_limits<std::uint32_t>::max())
                    return Fail(XErrorKind::BadCount, stream_.Offset(),
                                "array '" + member.name + "' of more than 4294967295 elements");
            }
            if (auto status = ReadArray(member, count, object); !status)
                return status;
        }
        valuesTop_ = base;
        return {};
    }

    // The count is first bounded by the values left, then the array is read by the fastest fitting
    // path: bulk floats, bulk DWORDs, DWORD-only records, or element by element.
    Status ReadArray(const XMember& member, std::uint64_t count, XObject& object) {
        auto& data = object.MutableData();
        const XTemplate* nested = member.templateType.get();
        const std::uint64_t valuesPerElement = member.primitive ? 1 : nested->minimumValues;
        // A template with no minimum values, such as an empty one, gives elements that consume
        // nothing, so even a huge count reads nothing.
        if (valuesPerElement == 0)
            return {}; // elements without data: nothing to read, however many
        const std::uint64_t available = stream_.MaxRemainingValues();
        // Dividing avoids overflowing count * valuesPerElement; with 100 values left and 3 per
        // element, at most 33 elements pass.
        if (count > available / valuesPerElement)
            return Fail(XErrorKind::BadCount, stream_.Offset(),
                        "array '" + member.name + "' of " + std::to_string(count) +
                            " elements cannot fit in the rest of the file");

        std::optional<XPrimitive> uniform = member.primitive;
        std::uint64_t valuesPerUniform = 1;
        if (nested) {
            // For a template whose data is all one primitive, fixedSize over that primitive's size
            // gives values per element; a 12-byte all-float template gives 3, so 10 elements read
            // 30 floats.
            uniform = nested->uniformPrimitive;
            valuesPerUniform = nested->fixedSize.value_or(0) / (uniform ? PrimitiveSize(*uniform) : 1);
        }
        const std::size_t total = static_cast<std::size_t>(count * valuesPerUniform);
        // The data is grown to its final size and filled in place by one ReadFloats call.
        if (uniform == XPrimitive::Float) {
            const std::size_t at = data.size();
            GrowLarge(data, at + total * 4);
            data.resize(at + total * 4);
            return stream_.ReadFloats(data.data() + at, total) ? Status{} : Status{stream_.Error()};
        }
        if (uniform == XPrimitive::Dword || uniform == XPrimitive::Sdword) {
            const std::size_t at = data.size();
            GrowLarge(data, at + total * 4);
            data.resize(at + total * 4);
            return stream_.ReadDwords(data.data() + at, total) ? Status{} : Status{stream_.Error()};
        }
        // Templates of DWORD and SDWORD members, including ones with sized arrays, take their own
        // path.
        if (nested && IsDwordRecord(*nested))
            return ReadDwordRecords(*nested, count, available, object);
        // The reservation is capped at 8 bytes per remaining value, so a large count that will
        // fail partway reserves no more than the file could fill.
        const std::uint64_t elementBytes = member.primitive
                                               ? PrimitiveSize(*member.primitive)
                                               : nested->fixedSize.value_or(4 * valuesPerElement);
        GrowLarge(data,
                  data.size() + static_cast<std::size_t>(std::min(count * elementBytes, available * 8)));
        // General path: each element is read with full checks, nested templates through ReadData
        // with no offsets.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (member.primitive) {
                if (auto status = ReadPrimitive(*member.primitive, object, nullptr); !status)
                    return status;
            } else if (auto status = ReadData(*nested, object, nullptr); !status) {
                return status;
            }
        }
        return {};
    }

    // count records of a DWORD-only template (see IsDwordRecord); available bounds the values left.
    Status ReadDwordRecords(const XTemplate& nested, std::uint64_t count, std::uint64_t available,
                            XObject& object) {
        // Reads count records of a DWORD-only template into the object's data.
        auto& data = object.MutableData();
        std::uint64_t done = 0;
        // One record, read with full checks, gives the size used to reserve the rest; a face with
        // 3 indices is 16 bytes. The reservation is capped at 4 bytes per remaining value.
        if (count > 0) {
            // The first record tells the likely size of all, so that the data is sized once.
            const std::size_t before = data.size();
            if (auto status = ReadData(nested, object, nullptr); !status)
                return status;
            done = 1;
            const std::uint64_t recordBytes = data.size() - before;
            GrowLarge(data, data.size() +
                                static_cast<std::size_t>(std::min((count - 1) * recordBytes, available * 4)));
        }
        // Binary input only: PendingDwords exposes integers already decoded, DwordRecordSize
        // counts the whole records in them, and those bytes are copied and consumed with
        // TakeDwords. With pending 3,0,1,2,3,2,1,0, two 4-value records are copied as 32 bytes.
        if constexpr (std::is_same_v<Stream, XBinaryTokenizer>) {
            // Whole records inside the current integer list are copied as they lie.
            while (done < count) {
                const std::uint8_t* values = nullptr;
                const std::size_t pending = stream_.PendingDwords(values);
                std::size_t used = 0;
                std::uint64_t records = 0;
                while (done + records < count) {
                    const std::size_t size = DwordRecordSize(nested, values + used * 4, pending - used);
                    if (size == 0)
                        break;
                    used += size;
                    ++records;
                }
                // A record that does not lie whole in the pending run is read through ReadData,
                // which fetches more input.
                if (records == 0) {
                    if (auto status = ReadData(nested, object, nullptr); !status)
                        return status;
                    ++done;
                    continue;
                }
                GrowLarge(data, data.size() + used * 4);
                data.insert(data.end(), values, values + used * 4);
                stream_.TakeDwords(used);
                done += records;
            }
        }
        // When a single member is SDWORD, the text path keeps to ReadData instead of
        // ReadDwordRecord.
        const bool plainScalars =
            std::all_of(nested.members.begin(), nested.members.end(), [](const XMember& m) {
                return !m.dimensions.empty() || m.primitive == XPrimitive::Dword;
            });
        // For binary input this loop has nothing left to do, since the loop above runs until done
        // reaches count.
        for (; done < count; ++done) {
            if (auto status =
                    plainScalars ? ReadDwordRecord(nested, data) : ReadData(nested, object, nullptr);
                !status)
                return status;
        }
        return {};
    }

    // One record of a DWORD-only template whose single members are all DWORD: what ReadData does for it,
    // with the same checks and messages, each member read in one ReadDwords.
    Status ReadDwordRecord(const XTemplate& nested, std::vector<std::uint8_t>& data) {
        // Each member is one ReadDwords call: 1 value for a single member, or the product of its
        // dimensions, capped as in ReadData and bounded by the values left as in ReadArray.
        std::uint64_t kept[kMaxDwordRecordMembers] = {};
        for (std::size_t index = 0; index < nested.members.size(); ++index) {
            const XMember& member = nested.members[index];
            std::uint64_t count = 1;
            if (!member.dimensions.empty()) {
                for (std::size_t d = 0; d < member.dimensions.size(); ++d) {
                    const XArrayDimension& dimension = member.dimensions[d];
                    count *= dimension.memberName.empty() ? dimension.fixedCount
                                                          : kept[member.dimensionMembers[d]];
                    if (count > std::numeric_limits<std::uint32_t>::max())
                        return Fail(XErrorKind::BadCount, stream_.Offset(),
                                    "array '" + member.name + "' of more than 4294967295 elements");
                }
                if (count > stream_.MaxRemainingValues())
                    return Fail(XErrorKind::BadCount, stream_.Offset(),
                                "array '" + member.name + "' of " + std::to_string(count) +
                                    " elements cannot fit in the rest of the file");
            }
            const std::size_t at = data.size();
            const auto bytes = static_cast<std::size_t>(count * 4);
            GrowLarge(data, at + bytes);
            data.resize(at + bytes);
            if (!stream_.ReadDwords(data.data() + at, static_cast<std::size_t>(count)))
                return stream_.Error();
            // A single member's value is read back from the bytes just written so that later
            // arrays in the record can size from it.
            if (member.dimensions.empty())
                kept[index] = LoadU32(data.data() + at);
        }
        return {};
    }

    // Floats and doubles are appended as their in-memory bytes. A string goes to the object's
    // string table, and its 32-bit index is stored in the data. Integers are range-checked and
    // stored in PrimitiveSize bytes, low byte first.
    Status ReadPrimitive(XPrimitive primitive, XObject& object, std::uint64_t* keep) {
        auto& data = object.MutableData();
        switch (primitive) {
        case XPrimitive::Float: {
            float value = 0;
            if (!stream_.ReadFloat(value))
                return stream_.Error();
            Append(data, &value, 4);
            return {};
        }
        case XPrimitive::Double: {
            double value = 0;
            if (!stream_.ReadDouble(value))
                return stream_.Error();
            Append(data, &value, 8);
            return {};
        }
        case XPrimitive::String: {
            std::string_view text;
            if (!stream_.ReadString(text))
                return stream_.Error();
            auto& strings = object.MutableStrings();
            // The index is the string's position in the table, taken before it is added.
            const auto index = static_cast<std::uint32_t>(strings.size());
            strings.emplace_back(text);
            Append(data, &index, 4);
            return {};
        }
        default:
            break;
        }
        std::int64_t value = 0;
        if (!stream_.ReadInteger(value))
            return stream_.Error();
        const IntegerRange range = RangeOf(primitive);
        if (value < range.low || value > range.high)
            return Fail(XErrorKind::BadNumber, stream_.LastValueOffset(),
                        std::to_string(value) + " does not fit in a " +
                            std::string(PrimitiveName(primitive)));
        const std::size_t size = PrimitiveSize(primitive);
        const auto bits = static_cast<std::uint64_t>(value);
        std::uint8_t bytes[4];
        // The low byte is written first: a WORD of -2 is stored as 0xFE 0xFF, and its kept size is
        // 65534.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Append(data, bytes, size);
        if (keep) {
            // Sizes read back as the stored unsigned value, so "-1" is a huge count, not a negative one.
            *keep = size == 4   ? static_cast<std::uint32_t>(bits)
                    : size == 2 ? static_cast<std::uint16_t>(bits)
                                : static_cast<std::uint8_t>(bits);
        }
        return {};
    }

    Stream& stream_;
    // The parser's own registry, copied from the one passed in; templates declared in the file are
    // added here.
    XTemplateRegistry templates_;
    XFileContents& contents_;
    // Stack of integer member values, one frame per record being read (see ReadData).
    std::vector<std::uint64_t> values_;
    std::size_t valuesTop_ = 0; // values_ in use by the nesting levels being read
    // Objects entered so far, checked against objectBudget_ in ParseObject.
    std::size_t objectCount_ = 0;
    const std::size_t objectBudget_;
};

// Runs the parser; a refused allocation becomes a fault at the place reading had reached, and the
// objects read whole before it stay in contents.
template <class Stream>
Status RunGuarded(Stream& stream, const XTemplateRegistry& templates, XFileContents& contents,
                  std::size_t payloadBytes) {
    // Any other std::exception is reported under the OutOfMemory kind too, with its message after
    // "cannot read: ".
    try {
        return Parser<Stream>(stream, templates, contents, payloadBytes).Run();
    } catch (const std::bad_alloc&) {
        return stream.Fail(XErrorKind::OutOfMemory, stream.Offset(), "out of memory");
    } catch (const std::exception& error) {
        return stream.Fail(XErrorKind::OutOfMemory, stream.Offset(),
                           std::string("cannot read: ") + error.what());
    }
}

} // namespace

// Both text encodings go to the text tokenizer, as the payload given here is already decompressed;
// every other encoding is read as binary with the format's float size. The payload size sets the
// object budget.
Status ParseXPayload(std::span<const std::uint8_t> payload, const XFormat& format, std::string_view fileName,
                     const XTemplateRegistry& templates, XFileContents& contents) {
    if (format.encoding == XEncoding::Text || format.encoding == XEncoding::CompressedText) {
        XTextTokenizer stream(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()),
                              fileName);
        return RunGuarded(stream, templates, contents, payload.size());
    }
    XBinaryTokenizer stream(payload, format.floatSize, fileName);
    return RunGuarded(stream, templates, contents, payload.size());
}

} // namespace morvane::xfile
