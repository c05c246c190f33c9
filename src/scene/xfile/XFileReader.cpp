/*
 * Enumerator-style access to a parsed file. CreateEnumObject reads the file with the reader's own
 * template registry, keeping what came before a fault. It moves the result into a shared XFile
 * that the enumerator holds. GetNextDataObject steps through the top-level objects, and each data
 * object's GetNextObject steps through its children. Each cursor advances once per call and
 * returns nullopt once it runs past the end.
 */
#include "scene/xfile/XFileReader.h"

namespace morvane::xfile {

// An inline child becomes a data object directly; a reference gives nullopt here and has to go
// through Resolve.
std::optional<XFileDataObject> XFileChildObject::AsDataObject() const {
    if (const XObject* object = child_->Object())
        return XFileDataObject(file_, object);
    return std::nullopt;
}

Expected<XFileDataObject> XFileChildObject::Resolve() const {
    auto resolved = child_->Resolve();
    if (!resolved)
        return resolved.Error();
    return XFileDataObject(file_, *resolved);
}

std::optional<XFileChildObject> XFileDataObject::GetNextObject() {
    const auto& children = object_->Children();
    // Once the cursor has passed the last child, this and every later call return nullopt.
    if (nextChild_ >= children.size())
        return std::nullopt;
    return XFileChildObject(file_, &children[nextChild_++]);
}

std::optional<XFileDataObject> XFileEnumObject::GetNextDataObject() {
    const auto& objects = file_->Objects();
    if (next_ >= objects.size())
        return std::nullopt;
    return XFileDataObject(file_, objects[next_++].get());
}

Status XFileReader::RegisterTemplates(std::span<const std::uint8_t> fileBytes, std::string_view sourceName) {
    return templates_.RegisterTemplates(fileBytes, sourceName);
}

Status XFileReader::RegisterTemplates(std::string_view text, std::string_view sourceName) {
    return templates_.RegisterTemplates(text, sourceName);
}

namespace {

Expected<XFileEnumObject> Enumerate(Expected<XFile> file) {
    if (!file)
        return file.Error();
    // A fault that still left some objects is not an error here; the error is returned only when
    // nothing was read before the fault.
    if (file->Failure() && file->Objects().empty())
        return *file->Failure();
    return XFileEnumObject(std::make_shared<const XFile>(std::move(*file)));
}

} // namespace

Expected<XFileEnumObject> XFileReader::CreateEnumObject(const std::filesystem::path& path) const {
    return Enumerate(ReadXFileUpToFault(path, templates_));
}

Expected<XFileEnumObject> XFileReader::CreateEnumObject(std::span<const std::uint8_t> bytes,
                                                        std::string_view fileName) const {
    return Enumerate(ReadXFileUpToFault(bytes, fileName, templates_));
}

} // namespace morvane::xfile
