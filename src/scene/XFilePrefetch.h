#pragma once
// Reading a set of .x files ahead of the frames that are filled from them. Parsing is most of the cost
// of building a rig of many files and needs nothing but the files, so worker threads parse them while
// the caller's thread, which owns the 3D device, fills one frame after another in its own order.
#include "scene/xfile/XFileReader.h"

#include <atomic>
#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// An .x file opened the way a frame opens it: under its own name, or else under the media folder's.
struct OpenedXFile {
    xfile::Expected<xfile::XFileEnumObject> enumeration;
    bool underOwnName = true;
};

OpenedXFile OpenXFileForFrame(const std::string& file, const std::string& mediaPath);

class XFilePrefetch {
public:
    // Starts parsing at once, in the order given, on up to `workers` threads (0: one per processor).
    explicit XFilePrefetch(std::vector<std::string> files, unsigned workers = 0);
    // Waits for the workers: they may still be parsing files nobody took.
    ~XFilePrefetch();
    XFilePrefetch(const XFilePrefetch&) = delete;
    XFilePrefetch& operator=(const XFilePrefetch&) = delete;

    // The file as opened ahead, waiting for it if it is not ready yet. Nothing when the file is not one
    // of the set, or when each time it appears in the set has been taken already.
    std::optional<OpenedXFile> Take(const std::string& file);

private:
    void Work();

    const std::vector<std::string> files_;
    const std::string mediaPath_; // as it was when parsing began
    std::vector<std::promise<OpenedXFile>> opened_;
    std::vector<std::future<OpenedXFile>> results_;
    std::vector<bool> taken_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::future<void>> workers_;
};

} // namespace morvane
