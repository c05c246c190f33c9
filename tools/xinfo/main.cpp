// morvane-xinfo: loads an .x file the way the program does (frames, meshes with their materials and,
// here, skins, and animation sets) and prints what came out, so that a rig can be checked before it is
// put in front of an audience.

#include "RigOutput.h"
#include "RigSummary.h"

#include "device/TextureCache.h"
#include "scene/CD3DAnimation.h"
#include "scene/CD3DFrame.h"
#include "scene/xfile/XFile.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: morvane-xinfo FILE.x [--json]\n"
                         "Loads FILE.x and prints its frame tree, meshes (materials, subsets, bones) and\n"
                         "animation sets; --json prints the same as JSON.\n");
    return 2;
}

enum class OutputForm { Text, Json };

int Run(const std::string& fileName, OutputForm form) {
    using namespace morvane;
    // Read once on its own for the animation sets' shapes, which the loaded receiver does not keep.
    auto parsed = xfile::ReadXFileFromPath(fileName);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.Error().message.c_str());
        return 1;
    }

    LoadSkinned = true;
    // Only the texture names are reported: no picture is opened, and no device is needed for it.
    TextureLoadCallbackObject = [](const std::string&) { return std::shared_ptr<Texture8>(); };
    HasTextureLoadCallback = true;

    auto root = std::make_shared<CD3DFrame>();
    auto receiver = std::make_shared<CD3DAnimation>();
    std::string error;
    const bool loaded = root->InitFromFile(nullptr, fileName, nullptr, receiver, nullptr, &error);
    // A mesh the loader skipped over is reported too, though the rest is printed.
    if (!error.empty())
        std::fprintf(stderr, "%s\n", error.c_str());
    if (!loaded)
        return 1;
    const xinfo::RigSummary summary = xinfo::Summarize(fileName, *root, *receiver, *parsed);
    const std::string out =
        form == OutputForm::Json ? xinfo::FormatJson(summary) : xinfo::FormatText(summary);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    OutputForm form = OutputForm::Text;
    const char* fileName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json")
            form = OutputForm::Json;
        else if (argument == "--help" || argument == "-h")
            return Usage();
        else if (!fileName)
            fileName = argv[i];
        else
            return Usage();
    }
    if (!fileName)
        return Usage();
    try {
        return Run(fileName, form);
    } catch (const std::exception& error) {
        // Loading must never take the tool down without saying which file did it.
        std::fprintf(stderr, "%s: %s\n", fileName, error.what());
        return 1;
    }
}
