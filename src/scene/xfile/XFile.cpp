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

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace morvane::xfile {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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
        const std::size_t at = i < 2 ? 19 + i * 2 : 24 + (i - 2) * 2;
        if (!ParseHex(text.substr(at, 2), value))
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}

std::string Guid::Format() const {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "<%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X>", data1, data2,
                  data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buffer;
}

std::string XPlace::Describe() const {
    if (isText)
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    return "byte " + std::to_string(byte);
}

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

const XMember* XTemplate::FindMember(std::string_view memberName) const {
    for (const XMember& member : members) {
        if (member.name == memberName)
            return &member;
    }
    return nullptr;
}

// ---- XChild ----

XChild::XChild(std::unique_ptr<XObject> object) : object_(std::move(object)) {}
XChild::XChild(XReference reference, const XFileContents* contents)
    : reference_(std::move(reference)), contents_(contents) {}
XChild::XChild(XChild&&) noexcept = default;
XChild& XChild::operator=(XChild&&) noexcept = default;
XChild::~XChild() = default;

namespace {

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
    const auto& lookup = contents->lookup;
    if (!reference.name.empty()) {
        auto first = std::lower_bound(
            lookup.begin(), lookup.end(), reference.name,
            [](const XObject* object, std::string_view name) { return object->Name() < name; });
        for (auto it = first; it != lookup.end() && (*it)->Name() == reference.name; ++it) {
            if (!reference.guid || (*it)->ObjectGuid() == reference.guid)
                return *it;
        }
        return failure(contents->fileName);
    }
    if (reference.guid) {
        for (const XObject* object : lookup) {
            if (object->ObjectGuid() == reference.guid)
                return object;
        }
    }
    return failure(contents->fileName);
}

} // namespace

Expected<const XObject*> XChild::Resolve() const {
    if (object_)
        return static_cast<const XObject*>(object_.get());
    return ResolveIn(contents_, reference_);
}

// ---- XObject ----

XObject::XObject(std::shared_ptr<const XTemplate> templateRecord, std::string name, std::optional<Guid> guid)
    : template_(std::move(templateRecord)), name_(std::move(name)), guid_(guid) {}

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

void XFile::Finish() {
    auto& lookup = contents_->lookup;
    lookup.clear();
    // Iterative so that a deep tree built by hand cannot exhaust the stack either.
    std::vector<const XObject*> pending;
    for (auto it = contents_->objects.rbegin(); it != contents_->objects.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        const XObject* object = pending.back();
        pending.pop_back();
        if (!object->Name().empty() || object->ObjectGuid())
            lookup.push_back(object);
        const auto& children = object->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (const XObject* child = it->Object())
                pending.push_back(child);
        }
    }
    std::stable_sort(lookup.begin(), lookup.end(),
                     [](const XObject* a, const XObject* b) { return a->Name() < b->Name(); });
}

const XObject* XFile::FindObject(std::string_view name) const {
    XReference reference;
    reference.name = std::string(name);
    auto found = ResolveIn(contents_.get(), reference);
    return found ? *found : nullptr;
}

Expected<const XObject*> XFile::Resolve(const XReference& reference) const {
    return ResolveIn(contents_.get(), reference);
}

Expected<XFile> ReadXFile(std::span<const std::uint8_t> bytes, std::string_view fileName,
                          const XTemplateRegistry& templates) {
    auto format = ReadXHeader(bytes, fileName);
    if (!format)
        return format.Error();
    XFile file;
    XFileContents& contents = file.Contents();
    contents.fileName = std::string(fileName);
    contents.format = *format;

    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> payload = bytes.subspan(kXHeaderSize);
    if (format->encoding == XEncoding::CompressedText || format->encoding == XEncoding::CompressedBinary) {
        auto decompressed = DecompressXPayload(bytes, fileName);
        if (!decompressed)
            return decompressed.Error();
        inflated = std::move(*decompressed);
        payload = inflated;
    }
    if (auto status = ParseXPayload(payload, *format, contents.fileName, templates, contents); !status)
        return status.Error();
    file.Finish();
    return file;
}

Expected<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (!stream)
        return MakeError(XErrorKind::CannotOpen, name, "",
                         std::string("cannot open (") + std::strerror(errno) + ")");
    std::vector<std::uint8_t> bytes;
    // With the size known, one buffer and one read; the loop below only runs for what the size did not
    // tell (a file still growing, a pipe, a size the system does not report).
    std::size_t expected = 0;
#if defined(__unix__)
    struct stat status {};
    if (::fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::uint64_t>(status.st_size) < std::numeric_limits<std::size_t>::max() / 2)
        expected = static_cast<std::size_t>(status.st_size);
#endif
    bool atEnd = false;
    if (expected > 0) {
        ResizeLarge(bytes, expected);
        const std::size_t got = std::fread(bytes.data(), 1, expected, stream);
        bytes.resize(got);
        atEnd = got < expected;
    }
    while (!atEnd) {
        std::uint8_t buffer[65536];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
        if (got > 0) {
            GrowLarge(bytes, bytes.size() + got);
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        atEnd = got < sizeof buffer;
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed)
        return MakeError(XErrorKind::CannotOpen, name, "", "read error");
    return bytes;
}

namespace {

#if defined(__unix__)
// A regular file mapped read-only, its pages filled in by the one call that maps them: the file's bytes
// are read where the system already holds them instead of being copied into fresh memory.
class MappedFile {
public:
    explicit MappedFile(const std::string& name) {
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
            static_cast<std::uint64_t>(status.st_size) < std::numeric_limits<std::size_t>::max() / 2) {
            const auto size = static_cast<std::size_t>(status.st_size);
            int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
            flags |= MAP_POPULATE;
#endif
            void* address = ::mmap(nullptr, size, PROT_READ, flags, descriptor, 0);
            if (address != MAP_FAILED) {
                address_ = address;
                size_ = size;
            }
        }
        ::close(descriptor);
    }
    ~MappedFile() {
        if (address_)
            ::munmap(address_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Ok() const {
        return address_ != nullptr;
    }
    std::span<const std::uint8_t> Bytes() const {
        return {static_cast<const std::uint8_t*>(address_), size_};
    }

private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
};
#endif

} // namespace

Expected<XFile> ReadXFileFromPath(const std::filesystem::path& path, const XTemplateRegistry& templates) {
#if defined(__unix__)
    {
        const std::string name = path.string();
        const MappedFile mapped(name);
        if (mapped.Ok())
            return ReadXFile(mapped.Bytes(), name, templates);
    }
#endif
    // Not mappable (empty, not a regular file, no such file): reading says why, or reads what there is.
    auto bytes = ReadWholeFile(path);
    if (!bytes)
        return bytes.Error();
    return ReadXFile(*bytes, path.string(), templates);
}

} // namespace morvane::xfile
