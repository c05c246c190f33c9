/*
 * Reads a whole .x file into an XFile and answers queries on the objects afterwards. ReadUpToFault
 * reads the header and inflates compressed payloads, then parses into an XFileContents and calls
 * Finish. Finish builds the name, GUID and name-plus-GUID maps that ResolveIn uses to turn
 * reference children into objects. Guarded turns exceptions escaping a read into errors. The
 * UpToFault entry points keep a partly parsed file with its failure recorded, whereas ReadXFile
 * and ReadXFileFromPath return that failure instead. XObject accessors locate members through
 * memberOffsets_ and bound-check every copy out of the object's data.
 */
#include "scene/xfile/XFile.h"

#include "scene/xfile/XDecompress.h"
#include "scene/xfile/XFileHeader.h"
#include "scene/xfile/XLargeBuffer.h"
#include "scene/xfile/XParser.h"
#include "scene/xfile/XToken.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <new>
#include <stdexcept>

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace morvane::xfile {

namespace {

// Returns -1 for anything that is not a hex digit, and ParseHex treats that as failure.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts hex digits only, with no prefix or sign. Callers pass at most 8 digits, so value cannot
// overflow.
bool ParseHex(std::string_view text, std::uint64_t& value) {
    value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return true;
}

} // namespace

// Accepts the 8-4-4-4-12 form, optionally in angle brackets with spaces or tabs inside them;
// spaces outside the brackets make the length check fail. "<12345678-9abc-def0-1234-56789abcdef0>"
// gives data1 0x12345678, data2 0x9ABC, data3 0xDEF0 and data4 12 34 56 78 9A BC DE F0.
std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    Guid guid;
    std::uint64_t value = 0;
    if (!ParseHex(text.substr(0, 8), value))
        return std::nullopt;
    guid.data1 = static_cast<std::uint32_t>(value);
    if (!ParseHex(text.substr(9, 4), value))
        return std::nullopt;
    guid.data2 = static_cast<std::uint16_t>(value);
    if (!ParseHex(text.substr(14, 4), value))
        return std::nullopt;
    guid.data3 = static_cast<std::uint16_t>(value);
    for (std::size_t i = 0; i < 8; ++i) {
        // The first two data4 bytes come from the fourth group at index 19; the other six come
        // from the last group at index 24, two digits each.
        const std::size_t at = i < 2 ? 19 + i * 2 : 24 + (i - 2) * 2;
        if (!ParseHex(text.substr(at, 2), value))
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}

std::string Guid::Format() const {
    char buffer[40];
    // Writes uppercase digits in angle brackets, so Parse reads Format's output back to the same
    // Guid; the 38 characters plus the terminator fit the buffer.
    std::snprintf(buffer, sizeof buffer, "<%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X>", data1, data2,
                  data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buffer;
}

std::string XPlace::Describe() const {
    if (isText)
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    return "byte " + std::to_string(byte);
}

// Gives the bytes each primitive takes in object data. STRING takes 4 because the data holds an
// index into the object's strings, as StringAt reads it; the result is 0 only for a value outside
// the enum.
std::size_t PrimitiveSize(XPrimitive primitive) {
    switch (primitive) {
    case XPrimitive::Word:
    case XPrimitive::Sword:
        return 2;
    case XPrimitive::Dword:
    case XPrimitive::Sdword:
    case XPrimitive::Float:
    case XPrimitive::String:
        return 4;
    case XPrimitive::Double:
        return 8;
    case XPrimitive::Char:
    case XPrimitive::Uchar:
    case XPrimitive::Byte:
        return 1;
    }
    return 0;
}

std::string_view PrimitiveName(XPrimitive primitive) {
    switch (primitive) {
    case XPrimitive::Word:
        return "WORD";
    case XPrimitive::Dword:
        return "DWORD";
    case XPrimitive::Float:
        return "FLOAT";
    case XPrimitive::Double:
        return "DOUBLE";
    case XPrimitive::Char:
        return "CHAR";
    case XPrimitive::Uchar:
        return "UCHAR";
    case XPrimitive::Byte:
        return "BYTE";
    case XPrimitive::Sword:
        return "SWORD";
    case XPrimitive::Sdword:
        return "SDWORD";
    case XPrimitive::String:
        return "STRING";
    }
    return "?";
}

// Linear search that returns the first member with that name, or null.
const XMember* XTemplate::FindMember(std::string_view memberName) const {
    for (const XMember& member : members) {
        if (member.name == memberName)
            return &member;
    }
    return nullptr;
}

// ---- XChild ----

XChild::XChild(std::unique_ptr<XObject> object) : object_(std::move(object)) {}
// The contents pointer lets the child be resolved later; XFile holds its contents through a
// unique_ptr, so the pointer stays valid when the XFile is moved.
XChild::XChild(XReference reference, const XFileContents* contents)
    : reference_(std::move(reference)), contents_(contents) {}
XChild::XChild(XChild&&) noexcept = default;
XChild& XChild::operator=(XChild&&) noexcept = default;
XChild::~XChild() = default;

namespace {

// The NUL separator keeps a name's characters from running into the formatted GUID, so distinct
// name and GUID pairs give distinct keys.
std::string NameAndGuidKey(std::string_view name, const Guid& guid) {
    std::string key(name);
    key.push_back('\0');
    const std::string formatted = guid.Format();
    key += formatted;
    return key;
}

// Picks one map by what the reference carries: a name with a GUID must match both together, a name
// alone searches byName, and a GUID alone searches byGuid. A reference with neither always fails.
Expected<const XObject*> ResolveIn(const XFileContents* contents, const XReference& reference) {
    auto failure = [&](std::string_view fileName) -> XError {
        std::string what = "reference to ";
        if (!reference.name.empty())
            what += "'" + reference.name + "'";
        if (reference.guid)
            what += (reference.name.empty() ? "" : " ") + reference.guid->Format();
        return MakeError(XErrorKind::UnresolvedReference, fileName, reference.place.Describe(),
                         what + " matches no data object");
    };
    if (!contents)
        return failure("<unknown file>");
    if (!reference.name.empty() && reference.guid) {
        const auto found = contents->byNameAndGuid.find(NameAndGuidKey(reference.name, *reference.guid));
        if (found != contents->byNameAndGuid.end())
            return found->second;
    } else if (!reference.name.empty()) {
        const auto found = contents->byName.find(reference.name);
        if (found != contents->byName.end())
            return found->second;
    } else if (reference.guid) {
        const auto found = contents->byGuid.find(*reference.guid);
        if (found != contents->byGuid.end())
            return found->second;
    }
    return failure(contents->fileName);
}

} // namespace

Expected<const XObject*> XChild::Resolve() const {
    // An embedded child resolves to itself without any lookup.
    if (object_)
        return static_cast<const XObject*>(object_.get());
    return ResolveIn(contents_, reference_);
}

// ---- XObject ----

XObject::XObject(std::shared_ptr<const XTemplate> templateRecord, std::string name, std::optional<Guid> guid)
    : template_(std::move(templateRecord)), name_(std::move(name)), guid_(guid) {}

// memberOffsets_ holds one entry more than members, so each member's size is the gap to the next
// offset; offsets 0, 4, 16 give member 1 offset 4 and size 12. An object built without offsets
// reports the member as missing.
Expected<XMemberView> XObject::Member(std::string_view memberName) const {
    const auto& members = template_->members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name != memberName)
            continue;
        if (i + 1 >= memberOffsets_.size())
            break; // built by hand without offsets
        return XMemberView{&members[i], memberOffsets_[i], memberOffsets_[i + 1] - memberOffsets_[i]};
    }
    return XError{XErrorKind::NoSuchMember, "object '" + name_ + "' of template '" + template_->name +
                                                "' has no member '" + std::string(memberName) + "'"};
}

Expected<std::size_t> XObject::MemberOffset(std::string_view memberName) const {
    auto view = Member(memberName);
    if (!view)
        return view.Error();
    return view->offset;
}

// An empty memberName addresses the whole data buffer. Testing offset before count > size - offset
// avoids overflow: a 12-byte member allows offset 8 with count 4 but not count 5. A count of 0
// copies nothing.
Status XObject::GetDataFromOffset(std::string_view memberName, std::size_t offset, std::size_t count,
                                  void* destination) const {
    std::size_t start = 0;
    std::size_t size = data_.size();
    if (!memberName.empty()) {
        auto view = Member(memberName);
        if (!view)
            return view.Error();
        start = view->offset;
        size = view->size;
    }
    if (offset > size || count > size - offset)
        return XError{
            XErrorKind::OutOfRange,
            "object '" + name_ + "' (" + template_->name + "): " + std::to_string(count) +
                " bytes at offset " + std::to_string(offset) + " run past the " + std::to_string(size) +
                " bytes of " +
                (memberName.empty() ? std::string("its data") : "member '" + std::string(memberName) + "'")};
    if (count > 0)
        std::memcpy(destination, data_.data() + start + offset, count);
    return {};
}

// The 4 bytes at offset are an index into strings_, and the returned view points into the object's
// own string storage.
Expected<std::string_view> XObject::StringAt(std::size_t offset) const {
    auto index = ReadAt<std::uint32_t>(offset);
    if (!index)
        return index.Error();
    if (*index >= strings_.size())
        return XError{XErrorKind::OutOfRange, "object '" + name_ + "': string index " +
                                                  std::to_string(*index) + " at offset " +
                                                  std::to_string(offset) + " is not a string"};
    return std::string_view(strings_[*index]);
}

// ---- XFile ----

XFile::XFile() : contents_(std::make_unique<XFileContents>()) {}
XFile::XFile(XFile&&) noexcept = default;
XFile& XFile::operator=(XFile&&) noexcept = default;
XFile::~XFile() = default;

std::string_view XFile::FileName() const {
    return contents_->fileName;
}
const XFormat& XFile::Format() const {
    return contents_->format;
}
const std::vector<std::unique_ptr<XObject>>& XFile::Objects() const {
    return contents_->objects;
}
const std::vector<std::shared_ptr<const XTemplate>>& XFile::DeclaredTemplates() const {
    return contents_->declaredTemplates;
}
XFileContents& XFile::Contents() {
    return *contents_;
}
const XFileContents* XFile::ContentsPointer() const {
    return contents_.get();
}

const std::optional<XError>& XFile::Failure() const {
    return contents_->failure;
}

// Rebuilds all three maps from scratch. emplace keeps the first entry for a key, so with
// depth-first order the earliest object in file order wins a duplicate name or GUID. Only embedded
// children are walked; references are not followed.
void XFile::Finish() {
    auto& byName = contents_->byName;
    auto& byGuid = contents_->byGuid;
    auto& byNameAndGuid = contents_->byNameAndGuid;
    byName.clear();
    byGuid.clear();
    byNameAndGuid.clear();
    // Iterative so that a deep tree built by hand cannot exhaust the stack either. Depth first, so the
    // first object met of each key is the first in the file.
    std::vector<const XObject*> pending;
    // Pushed in reverse so the first top-level object is popped first.
    for (auto it = contents_->objects.rbegin(); it != contents_->objects.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const XObject* object = pending.back();
        pending.pop_back();
        if (!object->Name().empty())
            byName.emplace(object->Name(), object);
        if (object->ObjectGuid()) {
            byGuid.emplace(*object->ObjectGuid(), object);
            if (!object->Name().empty())
                byNameAndGuid.emplace(NameAndGuidKey(object->Name(), *object->ObjectGuid()), object);
        }
        const auto& children = object->Children();
        // Children are reversed too, so they are visited in order before their parent's next
        // sibling.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (const XObject* child = it->Object())
                pending.push_back(child);
        }
    }
}

// Looks up by name only; a failed lookup becomes nullptr and its error is dropped.
const XObject* XFile::FindObject(std::string_view name) const {
    XReference reference;
    reference.name = std::string(name);
    auto found = ResolveIn(contents_.get(), reference);
    return found ? *found : nullptr;
}

Expected<const XObject*> XFile::Resolve(const XReference& reference) const {
    return ResolveIn(contents_.get(), reference);
}

namespace {

Expected<XFile> ReadUpToFault(std::span<const std::uint8_t> bytes, std::string_view fileName,
                              const XTemplateRegistry& templates) {
    auto format = ReadXHeader(bytes, fileName);
    if (!format)
        return format.Error();
    XFile file;
    XFileContents& contents = file.Contents();
    contents.fileName = std::string(fileName);
    contents.format = *format;

    std::vector<std::uint8_t> inflated;
    // For an uncompressed file the payload views the caller's bytes; for a compressed one it views
    // inflated, which must outlive the parse.
    std::span<const std::uint8_t> payload = bytes.subspan(kXHeaderSize);
    if (format->encoding == XEncoding::CompressedText || format->encoding == XEncoding::CompressedBinary) {
        auto decompressed = DecompressXPayload(bytes, fileName);
        if (!decompressed)
            return decompressed.Error();
        inflated = std::move(*decompressed);
        payload = inflated;
    }
    if (auto status = ParseXPayload(payload, *format, contents.fileName, templates, contents); !status)
        contents.failure = status.Error();
    file.Finish();
    return file;
}

// Whatever escapes the reader (out of memory above all: a file can ask for more than the system has)
// becomes a failed read naming the file.
template <class Read> Expected<XFile> Guarded(std::string_view fileName, const Read& read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        // The place is left empty because this fault has no position in the file.
        return MakeError(XErrorKind::OutOfMemory, fileName, "", "out of memory while reading");
    } catch (const std::exception& error) {
        return MakeError(XErrorKind::OutOfMemory, fileName, "", std::string("cannot read: ") + error.what());
    }
}

} // namespace

Expected<XFile> ReadXFileUpToFault(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                   const XTemplateRegistry& templates) {
    return Guarded(fileName, [&] { return ReadUpToFault(bytes, fileName, templates); });
}

Expected<XFile> ReadXFile(std::span<const std::uint8_t> bytes, std::string_view fileName,
                          const XTemplateRegistry& templates) {
    // A partly read file is discarded here in favour of its recorded failure.
    auto file = ReadXFileUpToFault(bytes, fileName, templates);
    if (file && file->Failure())
        return *file->Failure();
    return file;
}

namespace {

// Object data is indexed with 32 bits, so nothing larger can be read; the limit also ends reading from
// something endless (a device, a pipe) named as a file.
constexpr std::size_t kMaxFileBytes = std::size_t{0xffffffffu};

XError TooLarge(const std::string& name) {
    return MakeError(XErrorKind::CannotOpen, name, "",
                     "larger than " + std::to_string(kMaxFileBytes) +
                         " bytes, more than an .x file can hold");
}

} // namespace

// Reads the whole file into memory in binary mode and refuses anything over kMaxFileBytes; an open
// failure reports errno's text.
Expected<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Closed however the read ends, a refused allocation included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), &std::fclose);
    std::FILE* const stream = file.get();
    if (!stream)
        return MakeError(XErrorKind::CannotOpen, name, "",
                         std::string("cannot open (") + std::strerror(errno) + ")");
    std::vector<std::uint8_t> bytes;
    // With the size known, one buffer and one read; the loop below only runs for what the size did not
    // tell (a file still growing, a pipe, a size the system does not report).
    std::size_t expected = 0;
#if defined(__unix__)
    struct stat status {};
    // The reported size is used only for a regular file of positive size well below size_t's
    // maximum; otherwise expected stays 0 and only the loop reads.
    if (::fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) < std::numeric_limits<std::size_t>::max() / 2)
        expected = static_cast<std::size_t>(status.st_size);
#endif
    bool atEnd = false;
    if (expected > kMaxFileBytes)
        return TooLarge(name);
    if (expected > 0) {
        ResizeLarge(bytes, expected);
        const std::size_t got = std::fread(bytes.data(), 1, expected, stream);
        // A short read trims the buffer and skips the loop. A full read still enters the loop,
        // which picks up anything written since fstat and confirms the end.
        bytes.resize(got);
        atEnd = got < expected;
    }
    while (!atEnd) {
        std::uint8_t buffer[65536];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        if (got > 0) {
            // Subtracting keeps bytes.size() + got from overflowing; with 4,294,967,000 bytes
            // already held, a further 65,536-byte chunk is refused.
            if (got > kMaxFileBytes - bytes.size())
                return TooLarge(name);
            GrowLarge(bytes, bytes.size() + got);
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        // A chunk shorter than the buffer means end of file or a read error, and ferror below
        // tells the two apart.
        atEnd = got < sizeof buffer;
    }
    if (std::ferror(stream) != 0)
        return MakeError(XErrorKind::CannotOpen, name, "", "read error");
    return bytes;
}

Expected<XFile> ReadXFileUpToFault(const std::filesystem::path& path, const XTemplateRegistry& templates) {
    const std::string name = path.string();
    // Reading the file also runs inside Guarded, so a refused allocation for a huge file becomes
    // an OutOfMemory error.
    return Guarded(name, [&]() -> Expected<XFile> {
        auto bytes = ReadWholeFile(path);
        if (!bytes)
            return bytes.Error();
        return ReadUpToFault(*bytes, name, templates);
    });
}

Expected<XFile> ReadXFileFromPath(const std::filesystem::path& path, const XTemplateRegistry& templates) {
    auto file = ReadXFileUpToFault(path, templates);
    if (file && file->Failure())
        return *file->Failure();
    return file;
}

} // namespace morvane::xfile
