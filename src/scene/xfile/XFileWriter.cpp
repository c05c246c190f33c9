/*
 * Serialises a parsed XFile back into .x bytes, as text or binary, optionally wrapped in MSZIP
 * compression. WriteXFile builds the header from the options, then writes the file's declared
 * templates followed by its top-level objects, recursing into inline children and writing
 * references by name and GUID. Object data comes from each object's raw bytes: a DataCursor steps
 * through them while Walk follows the template layout and hands every value to a Visitor, either
 * TextVisitor (separators and indentation) or BinaryVisitor (batched list tokens over BinaryOut).
 * Any data mismatch or unwritable name ends the write with an error and no output.
 */
#include "scene/xfile/XFileWriter.h"

#include "scene/xfile/XFileHeader.h"
#include "scene/xfile/XToken.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace morvane::xfile {

namespace {

// Uncompressed size of each MSZIP block and the length of the dictionary preset for the next
// block; only the last block can be shorter, so the dictionary is always the whole previous block.
constexpr std::size_t kBlockSize = 32768;

// Every write failure uses the Syntax kind, with the file's name in front of the message.
XError WriteError(const XFile& file, std::string what) {
    return XError{XErrorKind::Syntax, std::string(file.FileName()) + ": cannot write: " + what};
}

// Walks an object's data bytes in its template's layout; every read is checked, since content built by
// hand may not match its template.
class DataCursor {
public:
    explicit DataCursor(const XObject& object) : object_(object), data_(object.Data()) {}

    // Compares against the bytes left rather than position_ + size, so an oversized request cannot
    // wrap around. On failure neither bytes nor the position changes.
    bool Take(std::size_t size, const std::uint8_t*& bytes) {
        if (size > data_.size() - position_)
            return false;
        bytes = data_.data() + position_;
        position_ += size;
        return true;
    }
    // The writers require the walk to use up the data exactly; leftover bytes count as a template
    // mismatch, just as a short read does.
    bool AtEnd() const { return position_ == data_.size(); }
    const XObject& Object() const { return object_; }

private:
    const XObject& object_;
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

// One value of the data, as the walk meets it.
struct Value {
    XPrimitive primitive;
    std::uint64_t bits = 0; // integers: the stored unsigned value
    double number = 0;      // Float, Double
    std::string_view text;  // String
};

// Resets value first, then takes PrimitiveSize bytes, so a short buffer fails before any field is
// set. Integers are kept zero-extended in bits and reinterpreted by the consumer. A String is a
// 32-bit index into the object's string table and fails when it is out of range.
bool ReadValue(DataCursor& cursor, XPrimitive primitive, Value& value) {
    value = Value{primitive, 0, 0, {}};
    const std::uint8_t* bytes = nullptr;
    if (!cursor.Take(PrimitiveSize(primitive), bytes))
        return false;
    switch (primitive) {
    case XPrimitive::Float:
        value.number = LoadF32(bytes);
        return true;
    case XPrimitive::Double:
        value.number = LoadF64(bytes);
        return true;
    case XPrimitive::String: {
        const std::uint32_t index = LoadU32(bytes);
        const auto& strings = cursor.Object().Strings();
        if (index >= strings.size())
            return false;
        value.text = strings[index];
        return true;
    }
    case XPrimitive::Word:
    case XPrimitive::Sword:
        value.bits = LoadU16(bytes);
        return true;
    case XPrimitive::Char:
    case XPrimitive::Uchar:
    case XPrimitive::Byte:
        value.bits = bytes[0];
        return true;
    default:
        value.bits = LoadU32(bytes);
        return true;
    }
}

// Visits a template instance: values in order, with the structure text needs for its separators.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void OnValue(const Value& value) = 0;
    virtual void EndMember() {}           // after a whole member
    virtual void BetweenElements(bool) {} // between array elements; true for template elements
    virtual void BeginTopMember() {}
};

// Recurses through template members. counts holds the last integer read for each member of this
// record, so a later dimension can name an earlier member: with DWORD nFaces = 4 followed by array
// MeshFace faces[nFaces], counts[0] is 4 and faces gets four elements. topLevel is true only for
// the object's own template, so BeginTopMember fires once per member of that template and never
// inside nested records. Returns false on a short read, a bad string index or an oversized count.
bool Walk(const XTemplate& record, DataCursor& cursor, Visitor& visitor, bool topLevel) {
    std::vector<std::uint64_t> counts(record.members.size(), 0);
    for (std::size_t index = 0; index < record.members.size(); ++index) {
        const XMember& member = record.members[index];
        if (topLevel)
            visitor.BeginTopMember();
        std::uint64_t count = 1;
        for (std::size_t d = 0; d < member.dimensions.size(); ++d) {
            const auto& dimension = member.dimensions[d];
            // Dimensions multiply: [nFaces][3] with nFaces 10 gives 30 elements. A float or nested
            // member named as a size contributes 0, because its bits stay 0.
            count *= dimension.memberName.empty() ? dimension.fixedCount : counts[member.dimensionMembers[d]];
            // Checked after each factor, so the product stays within 32 bits and the 64-bit count
            // cannot overflow.
            if (count > std::numeric_limits<std::uint32_t>::max())
                return false;
        }
        // Elements without data hold nothing to write, however many the count claims (the reader skips
        // them alike).
        if (member.templateType && member.templateType->fixedSize == 0u)
            count = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            // Separators go only between elements, never before the first element or after the
            // last.
            if (i > 0)
                visitor.BetweenElements(member.templateType != nullptr);
            if (member.primitive) {
                Value value;
                if (!ReadValue(cursor, *member.primitive, value))
                    return false;
                counts[index] = value.bits;
                visitor.OnValue(value);
            } else if (!Walk(*member.templateType, cursor, visitor, false)) {
                return false;
            }
        }
        visitor.EndMember();
    }
    return true;
}

// ---- Text ----

bool IsPlainName(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    const char first = name.front();
    if (first == '-' || first == '.' || (first >= '0' && first <= '9'))
        return false;
    // Reserved words would read back as keywords.
    static constexpr std::string_view kReserved[] = {
        "ARRAY", "BINARY",    "BINARY_RESOURCE", "BYTE",   "CHAR",   "CSTRING", "DOUBLE",
        "DWORD", "FLOAT",     "LPSTR",           "SDWORD", "STRING", "SWORD",   "TEMPLATE",
        "UCHAR", "ULONGLONG", "UNICODE",         "VOID",   "WORD"};
    for (std::string_view reserved : kReserved) {
        if (reserved.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            const char c = name[i];
            // Only the letters of name are uppercased, so "template" matches "TEMPLATE" and is
            // rejected.
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == reserved[i];
        }
        if (same)
            return false;
    }
    return true;
}

// Writes a number that reads back as the same float or double. NaN and the infinities get these
// fixed spellings instead of what to_chars would produce, and the sign of a NaN is dropped.
void AppendFloat(std::string& out, double number, bool isDouble) {
    if (std::isnan(number)) {
        out += "1.#QNAN0";
        return;
    }
    if (std::isinf(number)) {
        out += number < 0 ? "-1.#INF00" : "1.#INF00";
        return;
    }
    char buffer[64];
    // Float values are narrowed back before formatting, so the shortest float form is used. For
    // example, 0.1f held as the double 0.100000001490116 prints as 0.1 rather than as the double's
    // long digits.
    auto result = isDouble ? std::to_chars(buffer, buffer + sizeof buffer, number)
                           : std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number));
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // Integral results gain ".0", so 3 becomes "3.0". Forms such as "1e+20" already contain 'e'
    // and are left alone.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

class TextVisitor : public Visitor {
public:
    TextVisitor(std::string& out, std::string indent) : out_(out), indent_(std::move(indent)) {}

    // Signed kinds undo the zero extension done by ReadValue: a Sword with bits 65535 prints -1,
    // and a Char with bits 200 prints -56. Uchar, Byte, Word and Dword print as stored. Every
    // value ends with ';' and sets pendingValue_.
    void OnValue(const Value& value) override {
        switch (value.primitive) {
        case XPrimitive::Float:
            AppendFloat(out_, value.number, false);
            break;
        case XPrimitive::Double:
            AppendFloat(out_, value.number, true);
            break;
        case XPrimitive::String:
            // The string is still written. WriteTextObject checks the flag once the walk ends and
            // turns it into an error then.
            if (value.text.find_first_of("\"\n") != std::string_view::npos)
                badString_ = true;
            out_ += '"';
            out_ += value.text;
            out_ += '"';
            break;
        case XPrimitive::Sword:
            out_ += std::to_string(static_cast<std::int16_t>(value.bits));
            break;
        case XPrimitive::Sdword:
            out_ += std::to_string(static_cast<std::int32_t>(value.bits));
            break;
        case XPrimitive::Char:
            out_ += std::to_string(static_cast<std::int8_t>(value.bits));
            break;
        default:
            out_ += std::to_string(value.bits);
            break;
        }
        out_ += ';';
        pendingValue_ = true;
    }
    void EndMember() override {
        // A primitive value already carries its ';'; a finished array or nested template gets one more.
        if (!pendingValue_)
            out_ += ';';
        pendingValue_ = false;
    }
    // Traced for array DWORD a[3] holding 1, 2, 3: "1;" becomes "1,", then "1,2;" becomes "1,2,",
    // then "1,2,3;", and EndMember adds nothing. For a template array, the nested EndMember calls
    // clear pendingValue_, so the outer EndMember adds the closing ';'.
    void BetweenElements(bool templateElements) override {
        // Array elements: "1,2,3;" for primitives, "1;2;3;,4;5;6;;" for templates.
        if (!templateElements && !out_.empty() && out_.back() == ';')
            out_.back() = ',';
        else
            out_ += ',';
        if (templateElements)
            out_ += "\n" + indent_;
        pendingValue_ = false;
    }
    // Each member of the object's own template starts on its own indented line.
    void BeginTopMember() override {
        out_ += "\n" + indent_;
        pendingValue_ = false;
    }
    bool BadString() const { return badString_; }

private:
    std::string& out_;
    std::string indent_;
    bool pendingValue_ = false;
    bool badString_ = false;
};

std::string TypeName(const XMember& member) {
    return member.primitive ? std::string(PrimitiveName(*member.primitive)) : member.templateType->name;
}

// Every name is checked before anything is appended, so a failing template adds nothing to out.
Status WriteTextTemplate(const XFile& file, std::string& out, const XTemplate& record) {
    auto unwritable = [&](std::string_view name) {
        return WriteError(file, "name '" + std::string(name) + "' in template '" + record.name +
                                    "' is not a text name");
    };
    if (!IsPlainName(record.name))
        return unwritable(record.name);
    for (const XMember& member : record.members) {
        if ((!member.name.empty() && !IsPlainName(member.name)) ||
            (member.templateType && !IsPlainName(member.templateType->name)))
            return unwritable(member.name);
        for (const auto& dimension : member.dimensions) {
            if (!dimension.memberName.empty() && !IsPlainName(dimension.memberName))
                return unwritable(dimension.memberName);
        }
    }
    for (const auto& allowed : record.allowedChildren) {
        if (!IsPlainName(allowed.name))
            return unwritable(allowed.name);
    }
    // Layout: a line "template Name {", the GUID on its own line, one line per member such as
    // "array Vector vertices[nVertices];", then the restriction line and the closing brace. Each
    // inner line is indented by one space.
    out += "template " + record.name + " {\n " + record.guid.Format() + "\n";
    for (const XMember& member : record.members) {
        out += " ";
        if (!member.dimensions.empty())
            out += "array ";
        out += TypeName(member);
        if (!member.name.empty())
            out += " " + member.name;
        for (const auto& dimension : member.dimensions)
            out +=
                "[" +
                (dimension.memberName.empty() ? std::to_string(dimension.fixedCount) : dimension.memberName) +
                "]";
        out += ";\n";
    }
    // Open templates write [...]. Restricted ones list the allowed names, each followed by its
    // GUID when present, separated by ", ". Any other restriction writes no bracket.
    if (record.restriction == XRestriction::Open) {
        out += " [...]\n";
    } else if (record.restriction == XRestriction::Restricted) {
        out += " [";
        for (std::size_t i = 0; i < record.allowedChildren.size(); ++i) {
            const auto& allowed = record.allowedChildren[i];
            out += (i ? ", " : "") + allowed.name;
            if (allowed.guid)
                out += " " + allowed.guid->Format();
        }
        out += "]\n";
    }
    out += "}\n\n";
    return {};
}

// Indents one space per nesting depth. An object at depth 0 writes its header flush left and its
// GUID, values and children one space in; a child at depth 1 sits one space further in.
Status WriteTextObject(const XFile& file, std::string& out, const XObject& object, std::size_t depth) {
    const std::string indent(depth * 1, ' ');
    const std::string inner((depth + 1) * 1, ' ');
    out += indent + object.Template().name;
    if (!object.Name().empty()) {
        if (!IsPlainName(object.Name()))
            return WriteError(file, "object name '" + std::string(object.Name()) + "' is not a text name");
        out += " " + std::string(object.Name());
    }
    out += " {";
    if (object.ObjectGuid())
        out += "\n" + inner + object.ObjectGuid()->Format();
    DataCursor cursor(object);
    TextVisitor visitor(out, inner);
    // Fails if a value cannot be read or if bytes remain after the template has been fully walked.
    // WriteXFile then drops everything appended so far.
    if (!Walk(object.Template(), cursor, visitor, true) || !cursor.AtEnd())
        return WriteError(file,
                          "the data of '" + std::string(object.Name()) + "' does not match its template");
    if (visitor.BadString())
        return WriteError(file,
                          "a string of '" + std::string(object.Name()) + "' holds a quote or a line break");
    out += "\n";
    for (const XChild& child : object.Children()) {
        if (const XObject* inline_ = child.Object()) {
            if (auto status = WriteTextObject(file, out, *inline_, depth + 1); !status)
                return status;
            continue;
        }
        const XReference& reference = *child.Reference();
        if (!reference.name.empty() && !IsPlainName(reference.name))
            return WriteError(file, "reference name '" + reference.name + "' is not a text name");
        // References are written as "{ name <guid> }", leaving out either part when it is absent.
        out += inner + "{";
        if (!reference.name.empty())
            out += " " + reference.name;
        if (reference.guid)
            out += " " + reference.guid->Format();
        out += " }\n";
    }
    out += indent + "}\n";
    return {};
}

// ---- Binary ----

class BinaryOut {
public:
    // Appends binary tokens to out_ in little-endian order: each token kind is a 16-bit word
    // followed by its payload.
    BinaryOut(std::vector<std::uint8_t>& out, XFloatSize floatSize) : out_(out), floatSize_(floatSize) {}

    void Token(XTokenKind kind) { U16(static_cast<std::uint16_t>(kind)); }
    void U16(std::uint16_t value) {
        out_.push_back(static_cast<std::uint8_t>(value));
        out_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Bytes(const void* bytes, std::size_t count) {
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        out_.insert(out_.end(), p, p + count);
    }
    void Name(std::string_view name) {
        Token(XTokenKind::Name);
        U32(static_cast<std::uint32_t>(name.size()));
        Bytes(name.data(), name.size());
    }
    // Layout: kind, 32-bit length, then the bytes with no zero terminator, then the terminator.
    void String(std::string_view text) {
        Token(XTokenKind::String);
        U32(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
        U32(static_cast<std::uint32_t>(XTokenKind::Semicolon)); // the terminator is a DWORD
    }
    // GUID layout: data1 as 32 bits, data2 and data3 as 16 bits each, then the eight bytes of
    // data4 as they are.
    void GuidToken(const Guid& guid) {
        Token(XTokenKind::Guid);
        U32(guid.data1);
        U16(guid.data2);
        U16(guid.data3);
        Bytes(guid.data4.data(), 8);
    }
    void Integer(std::uint32_t value) {
        Token(XTokenKind::Integer);
        U32(value);
    }
    void IntegerList(const std::vector<std::uint32_t>& values) {
        Token(XTokenKind::IntegerList);
        U32(static_cast<std::uint32_t>(values.size()));
        for (std::uint32_t value : values)
            U32(value);
    }
    void FloatList(const std::vector<double>& values) {
        Token(XTokenKind::FloatList);
        U32(static_cast<std::uint32_t>(values.size()));
        for (double value : values) {
            // The element width follows the same floatSize option the header announces. Each
            // value's bytes are copied as they sit in memory.
            if (floatSize_ == XFloatSize::Bits64) {
                Bytes(&value, 8);
            } else {
                const auto narrow = static_cast<float>(value);
                Bytes(&narrow, 4);
            }
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    XFloatSize floatSize_;
};

// Gathers runs of integers and of floats into one list token each, as binary writers do.
class BinaryVisitor : public Visitor {
public:
    explicit BinaryVisitor(BinaryOut& out) : out_(out) {}

    // Collects consecutive integers or floats and emits a run only when the kind changes. For
    // example, DWORD 3, FLOAT 1.0, FLOAT 2.0, DWORD 7 become IntegerList[3], then FloatList[1.0,
    // 2.0], then IntegerList[7] after the final Flush. Integers are cut to 32 bits.
    void OnValue(const Value& value) override {
        switch (value.primitive) {
        case XPrimitive::Float:
        case XPrimitive::Double:
            if (!integers_.empty())
                Flush();
            floats_.push_back(value.number);
            break;
        case XPrimitive::String:
            // Pending runs are written before the string, so the token order follows the data
            // order.
            Flush();
            out_.String(value.text);
            break;
        default:
            if (!floats_.empty())
                Flush();
            integers_.push_back(static_cast<std::uint32_t>(value.bits));
            break;
        }
    }
    // OnValue flushes one kind before collecting the other, so at most one vector is non-empty
    // here.
    void Flush() {
        if (!integers_.empty())
            out_.IntegerList(integers_);
        if (!floats_.empty())
            out_.FloatList(floats_);
        integers_.clear();
        floats_.clear();
    }

private:
    BinaryOut& out_;
    std::vector<std::uint32_t> integers_;
    std::vector<double> floats_;
};

// Maps a primitive to its binary type token; any value not listed falls back to Dword.
XTokenKind PrimitiveToken(XPrimitive primitive) {
    switch (primitive) {
    case XPrimitive::Word:
        return XTokenKind::Word;
    case XPrimitive::Dword:
        return XTokenKind::Dword;
    case XPrimitive::Float:
        return XTokenKind::FloatType;
    case XPrimitive::Double:
        return XTokenKind::DoubleType;
    case XPrimitive::Char:
        return XTokenKind::Char;
    case XPrimitive::Uchar:
    case XPrimitive::Byte:
        return XTokenKind::Uchar; // no BYTE token; same size and sign
    case XPrimitive::Sword:
        return XTokenKind::Sword;
    case XPrimitive::Sdword:
        return XTokenKind::Sdword;
    case XPrimitive::String:
        return XTokenKind::Lpstr;
    }
    return XTokenKind::Dword;
}

// Emits the same sequence as the text form, token for token: the template name, braces and GUID;
// each member as an optional Array, its type, an optional name and bracketed dimensions; then the
// restriction.
void WriteBinaryTemplate(BinaryOut& out, const XTemplate& record) {
    out.Token(XTokenKind::Template);
    out.Name(record.name);
    out.Token(XTokenKind::OBrace);
    out.GuidToken(record.guid);
    for (const XMember& member : record.members) {
        if (!member.dimensions.empty())
            out.Token(XTokenKind::Array);
        if (member.primitive)
            out.Token(PrimitiveToken(*member.primitive));
        else
            out.Name(member.templateType->name);
        if (!member.name.empty())
            out.Name(member.name);
        for (const auto& dimension : member.dimensions) {
            out.Token(XTokenKind::OBracket);
            if (dimension.memberName.empty())
                out.Integer(dimension.fixedCount);
            else
                out.Name(dimension.memberName);
            out.Token(XTokenKind::CBracket);
        }
        out.Token(XTokenKind::Semicolon);
    }
    if (record.restriction == XRestriction::Open) {
        out.Token(XTokenKind::OBracket);
        for (int i = 0; i < 3; ++i)
            out.Token(XTokenKind::Dot);
        out.Token(XTokenKind::CBracket);
    } else if (record.restriction == XRestriction::Restricted) {
        out.Token(XTokenKind::OBracket);
        for (std::size_t i = 0; i < record.allowedChildren.size(); ++i) {
            if (i > 0)
                out.Token(XTokenKind::Comma);
            out.Name(record.allowedChildren[i].name);
            if (record.allowedChildren[i].guid)
                out.GuidToken(*record.allowedChildren[i].guid);
        }
        out.Token(XTokenKind::CBracket);
    }
    out.Token(XTokenKind::CBrace);
}

Status WriteBinaryObject(const XFile& file, BinaryOut& out, const XObject& object) {
    out.Name(object.Template().name);
    if (!object.Name().empty())
        out.Name(object.Name());
    out.Token(XTokenKind::OBrace);
    if (object.ObjectGuid())
        out.GuidToken(*object.ObjectGuid());
    DataCursor cursor(object);
    BinaryVisitor visitor(out);
    if (!Walk(object.Template(), cursor, visitor, true) || !cursor.AtEnd())
        return WriteError(file,
                          "the data of '" + std::string(object.Name()) + "' does not match its template");
    // Flushes the last run before any child is written, so no list token spans both the parent's
    // data and a child's.
    visitor.Flush();
    for (const XChild& child : object.Children()) {
        if (const XObject* inline_ = child.Object()) {
            if (auto status = WriteBinaryObject(file, out, *inline_); !status)
                return status;
            continue;
        }
        const XReference& reference = *child.Reference();
        out.Token(XTokenKind::OBrace);
        if (!reference.name.empty())
            out.Name(reference.name);
        if (reference.guid)
            out.GuidToken(*reference.guid);
        out.Token(XTokenKind::CBrace);
    }
    out.Token(XTokenKind::CBrace);
    return {};
}

} // namespace

// Output is the header, then the total size as 32-bit little-endian, then one block per 32 KiB of
// payload. Each block holds raw deflate data (negative window bits, so no zlib header or checksum)
// behind a 6-byte block header. An empty payload yields only the header and the size.
std::vector<std::uint8_t> CompressXPayload(std::span<const std::uint8_t, 16> header,
                                           std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // The total is the uncompressed payload plus kXHeaderSize, stored as 32 bits.
    const auto total = static_cast<std::uint32_t>(payload.size() + kXHeaderSize);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));

    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort(); // only fails without memory
    // Sized by deflateBound for a full block, so a single deflate call with Z_FINISH holds the
    // output of any block.
    std::vector<std::uint8_t> buffer(deflateBound(&stream, kBlockSize));
    for (std::size_t start = 0; start < payload.size(); start += kBlockSize) {
        const std::size_t size = std::min(kBlockSize, payload.size() - start);
        // Each block is a fresh deflate stream preset with the previous 32 KiB of plain payload.
        // With 40000 bytes, the second block holds bytes 32768 to 39999, and its dictionary is
        // bytes 0 to 32767.
        deflateReset(&stream);
        if (start > 0)
            deflateSetDictionary(&stream, payload.data() + start - kBlockSize, static_cast<uInt>(kBlockSize));
        stream.next_in = const_cast<Bytef*>(payload.data() + start);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        deflate(&stream, Z_FINISH);
        const std::size_t compressed = buffer.size() - stream.avail_out;
        // Block header: the uncompressed size, then the compressed size plus 2 for the 'C' 'K'
        // signature it includes, both as 16-bit little-endian. A full block's size of 32768 fits
        // as 0x8000.
        const auto blockHeader = {static_cast<std::uint8_t>(size),
                                  static_cast<std::uint8_t>(size >> 8),
                                  static_cast<std::uint8_t>(compressed + 2),
                                  static_cast<std::uint8_t>((compressed + 2) >> 8),
                                  std::uint8_t{'C'},
                                  std::uint8_t{'K'}};
        out.insert(out.end(), blockHeader.begin(), blockHeader.end());
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(compressed));
    }
    deflateEnd(&stream);
    return out;
}

// Picks text or binary from the encoding and builds the whole payload in memory, returning the
// first error met with no output. The compressed encodings then pass through CompressXPayload with
// the same header; the others get the header and payload joined.
Expected<std::vector<std::uint8_t>> WriteXFile(const XFile& file, const XWriteOptions& options) {
    XFormat format;
    format.majorVersion = options.majorVersion;
    format.minorVersion = options.minorVersion;
    format.encoding = options.encoding;
    format.floatSize = options.floatSize;
    const auto header = MakeXHeader(format);
    const bool text = options.encoding == XEncoding::Text || options.encoding == XEncoding::CompressedText;

    std::vector<std::uint8_t> payload;
    if (text) {
        // The text payload begins with a line break, then the templates, then each top-level
        // object followed by a blank line.
        std::string out = "\n";
        for (const auto& record : file.DeclaredTemplates()) {
            if (auto status = WriteTextTemplate(file, out, *record); !status)
                return status.Error();
        }
        for (const auto& object : file.Objects()) {
            if (auto status = WriteTextObject(file, out, *object, 0); !status)
                return status.Error();
            out += "\n";
        }
        payload.assign(out.begin(), out.end());
    } else {
        BinaryOut out(payload, options.floatSize);
        for (const auto& record : file.DeclaredTemplates())
            WriteBinaryTemplate(out, *record);
        for (const auto& object : file.Objects()) {
            if (auto status = WriteBinaryObject(file, out, *object); !status)
                return status.Error();
        }
    }
    if (options.encoding == XEncoding::CompressedText || options.encoding == XEncoding::CompressedBinary)
        return CompressXPayload(header, payload);
    std::vector<std::uint8_t> result(header.begin(), header.end());
    result.insert(result.end(), payload.begin(), payload.end());
    return result;
}

} // namespace morvane::xfile
