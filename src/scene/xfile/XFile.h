#pragma once
// Reader for DirectX .x files: the templates, the data objects and their children, in every encoding.
//
// Behaviour and limitations
// - Accepted: versions 0302 and 0303 as written today, and any other 02xx/03xx (0201 among them); the
//   encodings "txt ", "bin ", "tzip" (compressed text) and "bzip" (compressed binary); float sizes 0032
//   and 0064.
// - Converted: every FLOAT member is held as a 32-bit float whatever the file's float size; DOUBLE is
//   held as 64 bits. Text numbers are read with the usual C forms plus the "1.#QNAN"/"1.#INF" spellings
//   some exporters write.
// - Lenient, as real files need: separators in text data may be missing, doubled or mixed (commas and
//   semicolons); an integer is accepted where a float is expected. A file may redeclare a known
//   template; its own declaration then rules its data.
// - Refused with an error naming the file and the place: anything truncated, an object of an
//   undeclared template, a count claiming more elements than the input has bytes left, nesting deeper
//   than kMaxNestingDepth, a compressed block that runs past the end or lacks its "CK" signature.
// - Kept as written: strings (no escape processing, so "a\\b" stays two backslashes), and the
//   closed/open/restricted child rules of templates, which are not enforced.
// - Arrays whose elements hold no data (a template without members) take no input, whatever their count.
// - Not read: ULONGLONG members and the binary-resource form of InlineData.
// Places in messages: "line L, column C" for text (tzip: in the decompressed text); "byte N" for binary,
// counted as if the file were not compressed, so the same fault reads the same in "bin " and "bzip".

#include "scene/xfile/XHash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace morvane::xfile {

// Object and reference nesting allowed in a file; deeper input is refused rather than recursed into.
inline constexpr std::size_t kMaxNestingDepth = 256;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;

    struct Hash {
        std::size_t operator()(const Guid& guid) const noexcept;
    };

    // Accepts "<xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx>", with or without the angle brackets, any case.
    static std::optional<Guid> Parse(std::string_view text);
    // Upper-case hex inside angle brackets, the form template declarations use.
    std::string Format() const;
};

enum class XErrorKind {
    CannotOpen,          // the file could not be read from disk
    BadHeader,           // not "xof ", or an unknown version, encoding or float size
    Truncated,           // the input ends inside a token, an object or a compressed block
    Decompression,       // a compressed block is malformed
    Syntax,              // a token that does not fit where it stands
    BadNumber,           // a number that does not parse or does not fit its member
    UnknownTemplate,     // an object or member of a template nobody declared
    BadTemplate,         // a template declaration that cannot describe data
    BadCount,            // an array count larger than the input left, or an inconsistent dimension
    TooDeep,             // nesting beyond kMaxNestingDepth
    UnresolvedReference, // a reference that names no data object of the file
    NoSuchMember,        // GetDataFromOffset or a member lookup with an unknown member name
    OutOfRange,          // GetDataFromOffset beyond the member or the data
    EndOfObjects,        // no further object (enumerators)
    OutOfMemory,         // the system refused memory the file's content needed
};

constexpr std::string_view ToString(XErrorKind kind) {
    switch (kind) {
    case XErrorKind::CannotOpen:
        return "cannot open";
    case XErrorKind::BadHeader:
        return "bad header";
    case XErrorKind::Truncated:
        return "truncated";
    case XErrorKind::Decompression:
        return "decompression";
    case XErrorKind::Syntax:
        return "syntax";
    case XErrorKind::BadNumber:
        return "bad number";
    case XErrorKind::UnknownTemplate:
        return "unknown template";
    case XErrorKind::BadTemplate:
        return "bad template";
    case XErrorKind::BadCount:
        return "bad count";
    case XErrorKind::TooDeep:
        return "too deep";
    case XErrorKind::UnresolvedReference:
        return "unresolved reference";
    case XErrorKind::NoSuchMember:
        return "no such member";
    case XErrorKind::OutOfRange:
        return "out of range";
    case XErrorKind::EndOfObjects:
        return "end of objects";
    case XErrorKind::OutOfMemory:
        return "out of memory";
    }
    return "unknown";
}

// message reads "FILE: line L, column C: what" or "FILE: byte N: what".
struct XError {
    XErrorKind kind;
    std::string message;
};

template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(XError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool HasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return HasValue(); }

    T& Value() & { return *Check(std::get_if<0>(&state_)); }
    const T& Value() const& { return *Check(std::get_if<0>(&state_)); }
    T&& Value() && { return std::move(*Check(std::get_if<0>(&state_))); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    const XError& Error() const { return *Check(std::get_if<1>(&state_)); }

private:
    // Taking the wrong side is a caller bug, not bad input.
    template <typename P> static P Check(P pointer) {
        if (!pointer)
            std::abort();
        return pointer;
    }
    std::variant<T, XError> state_;
};

template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(XError error) : error_(std::move(error)) {}

    bool HasValue() const { return !error_; }
    explicit operator bool() const { return HasValue(); }
    const XError& Error() const {
        if (!error_)
            std::abort();
        return *error_;
    }

private:
    std::optional<XError> error_;
};

using Status = Expected<void>;

// ---- Templates ----

enum class XPrimitive : std::uint8_t {
    Word,   // 2 bytes
    Dword,  // 4
    Float,  // 4, whatever the file's float size
    Double, // 8
    Char,   // 1
    Uchar,  // 1
    Byte,   // 1
    Sword,  // 2
    Sdword, // 4
    String, // 4: index into XObject::Strings(); STRING, LPSTR, CSTRING and UNICODE alike
};

std::size_t PrimitiveSize(XPrimitive primitive);
std::string_view PrimitiveName(XPrimitive primitive);

struct XTemplate;

// An array dimension is a fixed count or the name of an earlier integer member of the same template.
struct XArrayDimension {
    std::uint32_t fixedCount = 0;
    std::string memberName; // non-empty: the count is that member's value

    friend bool operator==(const XArrayDimension&, const XArrayDimension&) = default;
};

struct XMember {
    std::string name;
    std::optional<XPrimitive> primitive;           // set for a primitive member
    std::shared_ptr<const XTemplate> templateType; // set for a member of a template type
    std::vector<XArrayDimension> dimensions;       // empty: not an array
    // Index of the earlier member each named dimension refers to (same order as dimensions; unused for
    // fixed ones). Filled by registration.
    std::vector<std::size_t> dimensionMembers;
};

enum class XRestriction : std::uint8_t { Closed, Open, Restricted };

struct XTemplateRef {
    std::string name;
    std::optional<Guid> guid;
};

struct XTemplate {
    std::string name;
    Guid guid;
    std::vector<XMember> members;
    XRestriction restriction = XRestriction::Closed;
    std::vector<XTemplateRef> allowedChildren; // for Restricted

    // Derived by registration.
    std::string typeName;                   // "TID_D3DRMMesh" for the standard templates, else name
    std::optional<std::uint32_t> fixedSize; // data size when no array's length comes from the data
    std::size_t nestingDepth = 1;           // 1 + the deepest member template
    std::uint64_t minimumValues = 0;        // values the data holds at least (variable arrays as empty)
    // Set when the data is fixedSize bytes of one primitive throughout (Vector, Matrix4x4, ...), so that
    // arrays of it can be read in one sweep.
    std::optional<XPrimitive> uniformPrimitive;

    const XMember* FindMember(std::string_view memberName) const;
};

// The templates a reader knows. Copies share the template records. Lookups by name and by GUID go
// through hash maps, so a file declaring tens of thousands of templates reads in linear time.
class XTemplateRegistry {
public:
    // Checks the template (member types known, dimensions name earlier integer members), derives its
    // layout fields, and adds it; a template of the same name is replaced.
    Status Add(XTemplate templateRecord, std::string_view sourceName = "<templates>");
    // Adds a template already checked by another registry (shares it).
    void AddChecked(std::shared_ptr<const XTemplate> checked);
    void RegisterDefaultTemplates();
    // Reads the template declarations of a whole .x file (any encoding) and adds them.
    Status RegisterTemplates(std::span<const std::uint8_t> fileBytes, std::string_view sourceName);
    Status RegisterTemplates(std::string_view text, std::string_view sourceName = "<templates>");

    // The template of exactly this name; failing that, a standard template (one with a published GUID)
    // whose name differs only in letter case, as exporters write "TextureFileName" for
    // "TextureFilename".
    std::shared_ptr<const XTemplate> Find(std::string_view name) const;
    // The first registered template with this GUID.
    std::shared_ptr<const XTemplate> FindByGuid(const Guid& guid) const;
    const std::vector<std::shared_ptr<const XTemplate>>& Templates() const { return templates_; }

    // The standard templates, built once.
    static const XTemplateRegistry& Defaults();

private:
    std::vector<std::shared_ptr<const XTemplate>> templates_; // registration order, one per name
    // Keys view the names held by the records in templates_.
    std::unordered_map<std::string_view, std::size_t, KeyedNameHash> byName_;
    std::unordered_map<Guid, std::set<std::size_t>, Guid::Hash> byGuid_;
    std::unordered_map<std::string, std::set<std::size_t>, KeyedNameHash> standardByFoldedName_;
};

// The published GUID name ("TID_D3DRMFrame", "DXFILEOBJ_SkinWeights", ...) of a standard template GUID.
std::optional<std::string_view> StandardTypeName(const Guid& guid);

// ---- Data objects ----

enum class XEncoding : std::uint8_t { Text, Binary, CompressedText, CompressedBinary };
enum class XFloatSize : std::uint8_t { Bits32, Bits64 };

struct XFormat {
    std::uint16_t majorVersion = 3;
    std::uint16_t minorVersion = 3;
    XEncoding encoding = XEncoding::Text;
    XFloatSize floatSize = XFloatSize::Bits32;

    friend bool operator==(const XFormat&, const XFormat&) = default;
};

// Where a token stood: a line and column for text, a byte offset otherwise.
struct XPlace {
    bool isText = true;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint64_t byte = 0;

    std::string Describe() const; // "line 3, column 7" or "byte 120"
};

class XObject;
struct XFileContents;

struct XReference {
    std::string name; // may be empty when the GUID is given
    std::optional<Guid> guid;
    XPlace place;
};

// A child of a data object: an inline data object, or a reference to one elsewhere in the same file.
class XChild {
public:
    XChild(std::unique_ptr<XObject> object);
    XChild(XReference reference, const XFileContents* contents);
    XChild(XChild&&) noexcept;
    XChild& operator=(XChild&&) noexcept;
    ~XChild();

    bool IsReference() const { return object_ == nullptr; }
    const XObject* Object() const { return object_.get(); }                         // null for a reference
    const XReference* Reference() const { return object_ ? nullptr : &reference_; } // null for inline
    // The named object for a reference (by name, by GUID, or both must match); the object itself for an
    // inline child.
    Expected<const XObject*> Resolve() const;

private:
    std::unique_ptr<XObject> object_;
    XReference reference_;
    const XFileContents* contents_ = nullptr;
};

// Where a top-level member lies in an object's data.
struct XMemberView {
    const XMember* member = nullptr;
    std::size_t offset = 0;
    std::size_t size = 0;
};

class XObject {
public:
    XObject(std::shared_ptr<const XTemplate> templateRecord, std::string name, std::optional<Guid> guid);

    std::string_view Name() const { return name_; }
    const std::optional<Guid>& ObjectGuid() const { return guid_; }
    const XTemplate& Template() const { return *template_; }
    const std::shared_ptr<const XTemplate>& TemplatePointer() const { return template_; }
    // "TID_D3DRMMesh" and the like for standard templates, the template's name otherwise.
    std::string_view TemplateName() const { return template_->typeName; }

    // Little-endian, in the template's layout: arrays inline, nested templates inline, STRING as a
    // 4-byte index into Strings().
    std::span<const std::uint8_t> Data() const { return data_; }
    const std::vector<std::string>& Strings() const { return strings_; }
    const std::vector<XChild>& Children() const { return children_; }

    Expected<XMemberView> Member(std::string_view memberName) const;
    Expected<std::size_t> MemberOffset(std::string_view memberName) const;
    // Copies count bytes from offset within the member (empty name: within the whole data).
    Status GetDataFromOffset(std::string_view memberName, std::size_t offset, std::size_t count,
                             void* destination) const;

    // Typed reads at a byte offset of Data(), checked.
    template <typename T> Expected<T> ReadAt(std::size_t offset) const {
        T value{};
        if (auto status = GetDataFromOffset({}, offset, sizeof(T), &value); !status)
            return status.Error();
        return value;
    }
    // The string whose index is stored at offset.
    Expected<std::string_view> StringAt(std::size_t offset) const;

    // For the parser and for building content by hand (tests, tools).
    std::vector<std::uint8_t>& MutableData() { return data_; }
    std::vector<std::string>& MutableStrings() { return strings_; }
    std::vector<XChild>& MutableChildren() { return children_; }
    // Start of each top-level member in Data(), plus the end; size members + 1.
    std::vector<std::uint32_t>& MutableMemberOffsets() { return memberOffsets_; }
    const std::vector<std::uint32_t>& MemberOffsets() const { return memberOffsets_; }
    XPlace place; // where the object starts

private:
    std::shared_ptr<const XTemplate> template_;
    std::string name_;
    std::optional<Guid> guid_;
    std::vector<std::uint8_t> data_;
    std::vector<std::string> strings_;
    std::vector<XChild> children_;
    std::vector<std::uint32_t> memberOffsets_;
};

// What an XFile holds; public so that tools and tests can build content by hand.
struct XFileContents {
    std::string fileName;
    XFormat format;
    std::vector<std::unique_ptr<XObject>> objects;
    std::vector<std::shared_ptr<const XTemplate>> declaredTemplates;
    // Set when reading stopped at a fault: objects then holds the top-level objects read whole before it.
    std::optional<XError> failure;
    // Built by XFile::Finish, for references: the first object (any depth, file order) of each name, of
    // each GUID, and of each name and GUID together.
    std::unordered_map<std::string_view, const XObject*, KeyedNameHash> byName;
    std::unordered_map<Guid, const XObject*, Guid::Hash> byGuid;
    std::unordered_map<std::string, const XObject*, KeyedNameHash> byNameAndGuid;
};

// A whole parsed file. Movable; objects and children keep their addresses while it lives.
class XFile {
public:
    XFile();
    XFile(XFile&&) noexcept;
    XFile& operator=(XFile&&) noexcept;
    ~XFile();

    std::string_view FileName() const;
    const XFormat& Format() const;
    const std::vector<std::unique_ptr<XObject>>& Objects() const; // top level, file order
    // Templates declared by the file itself, in file order.
    const std::vector<std::shared_ptr<const XTemplate>>& DeclaredTemplates() const;
    // The first named object (any depth) with this name.
    const XObject* FindObject(std::string_view name) const;
    Expected<const XObject*> Resolve(const XReference& reference) const;

    // The fault that ended reading early, when the file was read with ReadXFileUpToFault; the objects
    // before it are there.
    const std::optional<XError>& Failure() const;

    // Building by hand (parser, tests, tools). Call Finish() before resolving references.
    XFileContents& Contents();
    const XFileContents* ContentsPointer() const;
    void Finish();

private:
    std::unique_ptr<XFileContents> contents_;
};

// The bytes of a file on disk; the error names the path.
Expected<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Reads a whole file held in memory. fileName only names the file in messages. Any fault fails the read;
// nothing the reader meets, running out of memory included, is thrown.
Expected<XFile> ReadXFile(std::span<const std::uint8_t> bytes, std::string_view fileName,
                          const XTemplateRegistry& templates = XTemplateRegistry::Defaults());
// The file is read into memory first: a mapping would end the process if the file shrank meanwhile.
Expected<XFile> ReadXFileFromPath(const std::filesystem::path& path,
                                  const XTemplateRegistry& templates = XTemplateRegistry::Defaults());

// As ReadXFile, except that a fault after the header keeps what came before it: the result then holds
// the top-level objects read whole before the fault, with the fault in Failure(). Only a file that
// cannot be opened, has a bad header or does not decompress fails outright.
Expected<XFile> ReadXFileUpToFault(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                   const XTemplateRegistry& templates = XTemplateRegistry::Defaults());
Expected<XFile> ReadXFileUpToFault(const std::filesystem::path& path,
                                   const XTemplateRegistry& templates = XTemplateRegistry::Defaults());

} // namespace morvane::xfile
