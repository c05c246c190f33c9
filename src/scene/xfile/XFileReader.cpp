#include "scene/xfile/XFileReader.h"

namespace morvane::xfile {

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

Expected<XFileEnumObject> XFileReader::CreateEnumObject(const std::filesystem::path& path) const {
    auto file = ReadXFileFromPath(path, templates_);
    if (!file)
        return file.Error();
    return XFileEnumObject(std::make_shared<const XFile>(std::move(*file)));
}

Expected<XFileEnumObject> XFileReader::CreateEnumObject(std::span<const std::uint8_t> bytes,
                                                        std::string_view fileName) const {
    auto file = ReadXFile(bytes, fileName, templates_);
    if (!file)
        return file.Error();
    return XFileEnumObject(std::make_shared<const XFile>(std::move(*file)));
}

} // namespace morvane::xfile
