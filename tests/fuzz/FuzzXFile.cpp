// Fuzz target for the .x reader. Built with -fsanitize=fuzzer it is a libFuzzer target; without the
// fuzzer it is a plain program that reads each file named on its command line once, so findings can
// be replayed under a debugger or any sanitizer build.
//
// Beyond not crashing, it checks that whatever loads also resolves, writes back out in binary, and
// reads back with the same number of objects; and that what a read up to the first fault keeps resolves
// too, and is the whole file when there is no fault.

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileReader.h"
#include "scene/xfile/XFileWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace morvane::xfile;

std::size_t CountAndResolve(const XObject& object) {
    std::size_t count = 1;
    for (const XChild& child : object.Children()) {
        if (child.Object()) {
            count += CountAndResolve(*child.Object());
        } else {
            auto resolved = child.Resolve();
            (void)resolved;
        }
    }
    return count;
}

std::size_t CountObjects(const XFile& file) {
    std::size_t count = 0;
    for (const auto& object : file.Objects())
        count += CountAndResolve(*object);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What a load keeps before a fault must resolve as safely as a whole file.
    auto kept = ReadXFileUpToFault(std::span(data, size), "fuzz.x");
    const std::size_t keptObjects = kept ? CountObjects(*kept) : 0;
    auto file = ReadXFile(std::span(data, size), "fuzz.x");
    if (file && (!kept || kept->Failure() || CountObjects(*file) != keptObjects)) {
        std::fprintf(stderr, "a whole read and a read up to the fault disagree\n");
        std::abort();
    }
    if (!file)
        return 0;
    const std::size_t objects = CountObjects(*file);
    for (const auto& object : file->Objects()) {
        std::uint8_t probe[8];
        (void)object->GetDataFromOffset({}, 0, std::min<std::size_t>(sizeof probe, object->Data().size()),
                                        probe);
    }
    const XWriteOptions forms[] = {{XEncoding::CompressedBinary, XFloatSize::Bits64},
                                   {XEncoding::Text, XFloatSize::Bits32}};
    for (const XWriteOptions& form : forms) {
        auto written = WriteXFile(*file, form);
        if (!written)
            continue; // names or strings text cannot hold
        auto again = ReadXFile(*written, "again.x");
        if (!again || CountObjects(*again) != objects) {
            std::fprintf(stderr, "written file does not read back: %s\n",
                         again ? "object count differs" : again.Error().message.c_str());
            std::abort();
        }
    }
    return 0;
}

#ifndef MORVANE_LIBFUZZER
int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        auto bytes = ReadWholeFile(argv[i]);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.Error().message.c_str());
            ++failures;
            continue;
        }
        LLVMFuzzerTestOneInput(bytes->data(), bytes->size());
        std::printf("%s: done\n", argv[i]);
    }
    return failures == 0 ? 0 : 1;
}
#endif
