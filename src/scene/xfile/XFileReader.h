#pragma once
// The .x reader in the shape the scene loader was written against (file reader, enumerator, data
// objects, references), as thin handles over a parsed XFile. Every handle keeps the file alive, so
// they can be stored and passed around freely.

#include "scene/xfile/XFile.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace morvane::xfile {

class XFileDataObject;

// A child as GetNextObject returns it: an inline data object or a reference.
class XFileChildObject {
public:
    XFileChildObject(std::shared_ptr<const XFile> file, const XChild* child)
        : file_(std::move(file)), child_(child) {}

    bool IsReference() const { return child_->IsReference(); }
    bool IsDataObject() const { return !child_->IsReference(); }
    // The inline data object; nothing for a reference.
    std::optional<XFileDataObject> AsDataObject() const;
    // The data object a reference names, or the inline object itself.
    Expected<XFileDataObject> Resolve() const;
    const XChild& Child() const { return *child_; }

private:
    std::shared_ptr<const XFile> file_;
    const XChild* child_;
};

class XFileDataObject {
public:
    XFileDataObject(std::shared_ptr<const XFile> file, const XObject* object)
        : file_(std::move(file)), object_(object) {}

    std::string_view GetName() const { return object_->Name(); }
    // The template as a string, such as "TID_D3DRMFrame".
    std::string_view GetType() const { return object_->TemplateName(); }
    const std::optional<Guid>& GetId() const { return object_->ObjectGuid(); }
    // Children in file order; nothing after the last one.
    std::optional<XFileChildObject> GetNextObject();
    // count bytes from offset within the member (empty name: within the whole data).
    Status GetDataFromOffset(std::string_view memberName, std::size_t offset, std::size_t count,
                             void* destination) const {
        return object_->GetDataFromOffset(memberName, offset, count, destination);
    }
    std::size_t GetDataSize() const { return object_->Data().size(); }

    const XObject& Object() const { return *object_; }
    const std::shared_ptr<const XFile>& File() const { return file_; }

private:
    std::shared_ptr<const XFile> file_;
    const XObject* object_;
    std::size_t nextChild_ = 0;
};

class XFileEnumObject {
public:
    explicit XFileEnumObject(std::shared_ptr<const XFile> file) : file_(std::move(file)) {}

    // The next top-level data object; nothing at the end, and nothing once the objects read before a
    // fault are used up (Failure() then says what ended reading).
    std::optional<XFileDataObject> GetNextDataObject();
    // The fault that ended reading before the end of the file; the objects before it are enumerated.
    const std::optional<XError>& Failure() const { return file_->Failure(); }
    const XFile& File() const { return *file_; }

private:
    std::shared_ptr<const XFile> file_;
    std::size_t next_ = 0;
};

class XFileReader {
public:
    // A reader with no templates; call RegisterDefaultTemplates for the standard ones.
    XFileReader() = default;

    void RegisterDefaultTemplates() { templates_.RegisterDefaultTemplates(); }
    // Template declarations in .x syntax, as a whole file with its "xof" header, any encoding.
    Status RegisterTemplates(std::span<const std::uint8_t> fileBytes, std::string_view sourceName);
    Status RegisterTemplates(std::string_view text, std::string_view sourceName = "<templates>");

    // Reads and parses the file: fails when it cannot be opened, or when it fails before its first
    // object. A fault further on ends the enumeration there (see XFileEnumObject::Failure); what came
    // before it is enumerated. Nothing is thrown.
    Expected<XFileEnumObject> CreateEnumObject(const std::filesystem::path& path) const;
    Expected<XFileEnumObject> CreateEnumObject(std::span<const std::uint8_t> bytes,
                                               std::string_view fileName) const;

    const XTemplateRegistry& Templates() const { return templates_; }

private:
    XTemplateRegistry templates_;
};

} // namespace morvane::xfile
