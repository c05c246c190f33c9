// What the program holds in memory once it has started: the main window started as the program starts it
// (device, rig, voice), then the resident size, where it lies (the largest mappings by resident size, from
// /proc/self/smaps) and how much of the heap is in use. Run from build/bin, as the program runs, so that
// the rig comes from the media folder beside it.
#include "BenchSupport.h"

#include "shell/MDIForm1.h"
#include "shell/StartStudio.h"

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace morvane;

namespace {

constexpr int SettleMilliseconds = 1500;
constexpr int MappingsShown = 14;

void ProcessEventsFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Resident kilobytes by what is mapped (a file's base name, or [heap], [stack], [anon] and so on): all of
// it, and the part that is the process's own (written to, so neither shared nor reclaimable from a file).
struct Resident {
    double kilobytes = 0;
    double privateDirtyKilobytes = 0;
};
std::map<std::string, Resident> ResidentByMapping() {
    std::map<std::string, Resident> kilobytes;
    std::ifstream smaps("/proc/self/smaps");
    std::string current;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            if (path.empty())
                current = "[anon]";
            else if (path.front() == '[')
                current = path;
            else
                current = path.substr(path.find_last_of('/') + 1);
        } else if (line.rfind("Rss:", 0) == 0) {
            kilobytes[current].kilobytes += std::stod(line.substr(4));
        } else if (line.rfind("Private_Dirty:", 0) == 0) {
            kilobytes[current].privateDirtyKilobytes += std::stod(line.substr(14));
        }
    }
    return kilobytes;
}

std::string FigureName(std::string mapping) {
    for (char& c : mapping)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return mapping;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTemporaryDir settingsFolder;
    MDIForm1 window;
    window.SetSettingsFile(settingsFolder.filePath(QStringLiteral("mvst.ini")));
    bool started = false;
    if (!StartStudio(window, std::nullopt, [&] { started = true; })) {
        std::fprintf(stderr, "bench-memory: the program could not start (no device or no voice)\n");
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!started && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!started) {
        std::fprintf(stderr, "bench-memory: start-up did not finish\n");
        return 1;
    }
    ProcessEventsFor(SettleMilliseconds);

    bench::PrintFigure("resident_mb", ResidentMegabytes());
    const struct mallinfo2 heap = mallinfo2();
    bench::PrintFigure("heap_in_use_mb",
                       static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0));
    bench::PrintFigure("heap_free_held_mb", static_cast<double>(heap.fordblks) / (1024.0 * 1024.0));
    const std::map<std::string, Resident> byMapping = ResidentByMapping();
    std::vector<std::pair<double, std::string>> largest;
    double privateDirty = 0;
    for (const auto& [mapping, resident] : byMapping) {
        largest.emplace_back(resident.kilobytes, mapping);
        privateDirty += resident.privateDirtyKilobytes;
    }
    bench::PrintFigure("resident_private_dirty_mb", privateDirty / 1024.0);
    std::sort(largest.rbegin(), largest.rend());
    largest.resize(std::min<std::size_t>(largest.size(), MappingsShown));
    for (const auto& [kilobytes, mapping] : largest) {
        bench::PrintFigure("resident_mb_in_" + FigureName(mapping), kilobytes / 1024.0);
        bench::PrintFigure("private_dirty_mb_in_" + FigureName(mapping),
                           byMapping.at(mapping).privateDirtyKilobytes / 1024.0);
    }
    return 0;
}
