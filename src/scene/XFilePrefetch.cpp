#include "scene/XFilePrefetch.h"

#include "device/TextureCache.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace morvane {

OpenedXFile OpenXFileForFrame(const std::string& file, const std::string& mediaPath) {
    xfile::XFileReader reader;
    reader.RegisterDefaultTemplates();
    auto enumeration = reader.CreateEnumObject(std::filesystem::path(file));
    if (enumeration)
        return {std::move(enumeration), true};
    // Without a media folder the second name is the first: reading it again could only fail again.
    if (mediaPath.empty())
        return {std::move(enumeration), false};
    auto second = reader.CreateEnumObject(std::filesystem::path(mediaPath + file));
    // A file that exists under its own name but cannot be read says more than a missing second one.
    if (!second && second.Error().kind == xfile::XErrorKind::CannotOpen &&
        enumeration.Error().kind != xfile::XErrorKind::CannotOpen)
        return {std::move(enumeration), false};
    return {std::move(second), false};
}

XFilePrefetch::XFilePrefetch(std::vector<std::string> files, unsigned workers)
    : files_(std::move(files)), mediaPath_(MediaPath), opened_(files_.size()), taken_(files_.size()) {
    results_.reserve(opened_.size());
    for (auto& promise : opened_)
        results_.push_back(promise.get_future());
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min<std::size_t>(workers, files_.size());
    for (unsigned i = 0; i < workers; ++i)
        workers_.push_back(std::async(std::launch::async, [this] { Work(); }));
}

XFilePrefetch::~XFilePrefetch() {
    for (auto& worker : workers_)
        worker.wait();
}

void XFilePrefetch::Work() {
    for (std::size_t i = next_++; i < files_.size(); i = next_++) {
        try {
            opened_[i].set_value(OpenXFileForFrame(files_[i], mediaPath_));
        } catch (...) {
            // Out of memory, typically: the taker meets it as it would have reading the file itself.
            opened_[i].set_exception(std::current_exception());
        }
    }
}

std::optional<OpenedXFile> XFilePrefetch::Take(const std::string& file) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (taken_[i] || files_[i] != file)
            continue;
        taken_[i] = true;
        return results_[i].get();
    }
    return std::nullopt;
}

} // namespace morvane
