/*
 * Supports the .x reader tests. It builds fixture paths under the test data folder and reads a
 * fixture into bytes or text; a read error is recorded as a non-fatal gtest failure and yields
 * empty data. DumpTree renders a parsed XFile as indented text: each object gets a fresh Dumper
 * whose read position walks the object's raw data in template member order, and leftover or short
 * data is flagged inline instead of stopping the dump. ResolveEveryReference walks the same tree
 * but keeps only the first resolve error. AllEncodings lists the writer settings each round-trip
 * test repeats over.
 */
#include "XFileTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace morvane::xfile::test {

// The path is MORVANE_TEST_DATA_DIR, then "/xfile/", then relative, so "a.x" becomes "<data
// dir>/xfile/a.x".
std::string DataPath(const std::string& relative) {
    return std::string(MORVANE_TEST_DATA_DIR) + "/xfile/" + relative;
}

// On a read error ADD_FAILURE marks the test failed but lets it continue, and the empty vector
// makes the caller's own expectations fail too.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
        ADD_FAILURE() << bytes.Error().message;
        return {};
    }
    return std::move(*bytes);
}

// The bytes are copied as they are, with no decoding, and embedded zero bytes stay in the string.
std::string ReadText(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// std::to_chars with no format gives the shortest text that reads back to the same value, e.g.
// 0.5f gives "0.5". 64 chars is room for any float or double.
template <typename T> std::string Number(T value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Reads one object's data buffer front to back. position_ is shared by the recursive Members
// calls, so nested template members consume bytes in declaration order.
class Dumper {
public:
    explicit Dumper(const XObject& object) : object_(object) {}

    // Returns false when the data does not match the template.
    bool Members(const XTemplate& record, std::string& out) {
        // sizes[i] keeps the last scalar read for member i. A later member whose dimension names a
        // member looks it up through dimensionMembers[d], so nVertices=3 followed by
        // vertices[nVertices] gives a count of 3.
        std::vector<std::uint64_t> sizes(record.members.size(), 0);
        for (std::size_t index = 0; index < record.members.size(); ++index) {
            const XMember& member = record.members[index];
            out += (index ? " " : "") + member.name + "=";
            // The count is the product of all dimensions, e.g. [2][nFaces] with nFaces=4 gives 8
            // elements. A member with no dimensions stays at 1.
            std::uint64_t count = 1;
            for (std::size_t d = 0; d < member.dimensions.size(); ++d)
                count *= member.dimensions[d].memberName.empty() ? member.dimensions[d].fixedCount
                                                                 : sizes[member.dimensionMembers[d]];
            // A template with fixedSize 0 carries no data, so nothing is read for it and an array
            // of it prints as "[]".
            if (member.templateType && member.templateType->fixedSize == 0u)
                count = 0; // elements without data
            if (!member.dimensions.empty())
                out += "[";
            // Elements are separated by commas. A nested template recurses in braces and keeps the
            // same read position, and any failure below aborts the whole walk.
            for (std::uint64_t i = 0; i < count; ++i) {
                if (i)
                    out += ",";
                if (member.templateType) {
                    out += "{";
                    if (!Members(*member.templateType, out))
                        return false;
                    out += "}";
                } else if (!Scalar(*member.primitive, out, sizes[index])) {
                    return false;
                }
            }
            if (!member.dimensions.empty())
                out += "]";
        }
        return true;
    }
    // True only when every byte was consumed. DumpObject uses this to catch trailing data that
    // Members alone would not notice.
    bool AtEnd() const { return position_ == object_.Data().size(); }

private:
    // Takes PrimitiveSize bytes at position_ and prints them by type. The same bytes, copied into
    // bits, become the dimension value and, for String, the index into the object's string table.
    bool Scalar(XPrimitive primitive, std::string& out, std::uint64_t& keep) {
        const std::size_t size = PrimitiveSize(primitive);
        // The check compares against the bytes left rather than adding size to position_, which
        // never exceeds the data size, so neither side can wrap.
        if (size > object_.Data().size() - position_)
            return false;
        const std::uint8_t* p = object_.Data().data() + position_;
        position_ += size;
        // Zeroing first keeps the bytes that memcpy does not fill at zero when size is under 8.
        std::uint64_t bits = 0;
        std::memcpy(&bits, p, size);
        keep = bits;
        switch (primitive) {
        case XPrimitive::Float: {
            float value;
            std::memcpy(&value, p, 4);
            out += Number(value);
            return true;
        }
        case XPrimitive::Double: {
            double value;
            std::memcpy(&value, p, 8);
            out += Number(value);
            return true;
        }
        case XPrimitive::String:
            // An index past the string table counts as a template mismatch instead of reading out
            // of range.
            if (bits >= object_.Strings().size())
                return false;
            out += "\"" + object_.Strings()[bits] + "\"";
            return true;
        case XPrimitive::Sword:
            // The signed types cast the raw bits, so a Sword whose two bytes are both 0xFF prints
            // -1.
            out += std::to_string(static_cast<std::int16_t>(bits));
            return true;
        case XPrimitive::Sdword:
            out += std::to_string(static_cast<std::int32_t>(bits));
            return true;
        case XPrimitive::Char:
            out += std::to_string(static_cast<std::int8_t>(bits));
            return true;
        // All other primitives print as unsigned values of their raw bits.
        default:
            out += std::to_string(bits);
            return true;
        }
    }

    const XObject& object_;
    std::size_t position_ = 0;
};

// Indents two spaces per depth. The header is the template name, then the quoted name, then the
// GUID when there is one.
void DumpObject(const XObject& object, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + std::string(object.TemplateName()) + " '" + std::string(object.Name()) + "'";
    if (object.ObjectGuid())
        out += " " + object.ObjectGuid()->Format();
    out += ": ";
    Dumper dumper(object);
    // If Members fails, AtEnd is not checked. Either way the marker is appended after whatever was
    // already printed.
    if (!dumper.Members(object.Template(), out) || !dumper.AtEnd())
        out += " <data does not match its template>";
    out += "\n";
    // Inline children recurse one level deeper. References print one indent in, and the name or
    // GUID is left out of "-> { }" when absent.
    for (const XChild& child : object.Children()) {
        if (child.Object()) {
            DumpObject(*child.Object(), depth + 1, out);
            continue;
        }
        out += indent + "  -> {";
        if (!child.Reference()->name.empty())
            out += " " + child.Reference()->name;
        if (child.Reference()->guid)
            out += " " + child.Reference()->guid->Format();
        out += " }\n";
    }
}

// The check at the top of each iteration also stops the callers' sibling loops after a recursive
// call sets firstError, so only the first failure is kept.
void ResolveObject(const XObject& object, std::string& firstError) {
    for (const XChild& child : object.Children()) {
        if (!firstError.empty())
            return;
        if (child.Object()) {
            ResolveObject(*child.Object(), firstError);
            continue;
        }
        auto resolved = child.Resolve();
        if (!resolved)
            firstError = resolved.Error().message;
    }
}

} // namespace

// Declared templates are listed first as "template name GUID", then each top-level object at depth
// 0.
std::string DumpTree(const XFile& file) {
    std::string out;
    for (const auto& record : file.DeclaredTemplates())
        out += "template " + record->name + " " + record->guid.Format() + "\n";
    for (const auto& object : file.Objects())
        DumpObject(*object, 0, out);
    return out;
}

// Returns an empty string when every reference resolves.
std::string ResolveEveryReference(const XFile& file) {
    std::string firstError;
    for (const auto& object : file.Objects())
        ResolveObject(*object, firstError);
    return firstError;
}

// The static is built once, on the first call. The names join the header's encoding token and the
// float width, e.g. CompressedBinary with Bits64 is "bzip64"; the text encodings appear only with
// 32-bit floats.
const std::vector<EncodingCase>& AllEncodings() {
    static const std::vector<EncodingCase> cases = {
        {"txt", {XEncoding::Text, XFloatSize::Bits32}},
        {"bin32", {XEncoding::Binary, XFloatSize::Bits32}},
        {"bin64", {XEncoding::Binary, XFloatSize::Bits64}},
        {"tzip", {XEncoding::CompressedText, XFloatSize::Bits32}},
        {"bzip32", {XEncoding::CompressedBinary, XFloatSize::Bits32}},
        {"bzip64", {XEncoding::CompressedBinary, XFloatSize::Bits64}},
    };
    return cases;
}

} // namespace morvane::xfile::test
