// morvane-xencode: converts an .x file (any encoding) into text, binary or compressed form, so that
// test fixtures and benchmark inputs can be kept as readable text and made into bytes on demand.

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Exit code 2 marks a usage error; 1 marks a failed read, conversion or write.
int Usage() {
    std::fprintf(stderr,
                 "usage: morvane-xencode [--encoding txt|bin|tzip|bzip] [--float 32|64] INPUT OUTPUT\n"
                 "Reads INPUT in any .x encoding and writes it to OUTPUT in the one asked for\n"
                 "(default: bin, 32-bit floats). tzip is compressed text, bzip compressed binary.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace morvane::xfile;
    // Binary is the default encoding. floatSize keeps XWriteOptions' own default unless --float is
    // given.
    XWriteOptions options;
    options.encoding = XEncoding::Binary;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // An option takes the next argument as its value. When the option is the last argument,
        // the i + 1 < argc check sends it on to be taken as a path instead.
        if (argument == "--encoding" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value == "txt")
                options.encoding = XEncoding::Text;
            else if (value == "bin")
                options.encoding = XEncoding::Binary;
            else if (value == "tzip")
                options.encoding = XEncoding::CompressedText;
            else if (value == "bzip")
                options.encoding = XEncoding::CompressedBinary;
            else
                return Usage();
        } else if (argument == "--float" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            if (value == "32")
                options.floatSize = XFloatSize::Bits32;
            else if (value == "64")
                options.floatSize = XFloatSize::Bits64;
            else
                return Usage();
        } else if (!input) {
            input = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            return Usage();
        }
    }
    if (!input || !output)
        return Usage();

    // Reading accepts any encoding, so a file can be converted from any form into any other.
    auto file = ReadXFileFromPath(input);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.Error().message.c_str());
        return 1;
    }
    // The whole output is built in memory before the output file is opened, so a failed conversion
    // creates no file.
    auto bytes = WriteXFile(*file, options);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.Error().message.c_str());
        return 1;
    }
    std::FILE* stream = std::fopen(output, "wb");
    if (!stream) {
        std::fprintf(stderr, "%s: cannot create (%s)\n", output, std::strerror(errno));
        return 1;
    }
    // fclose is checked as well as fwrite, because buffered bytes can fail to reach the file only
    // when the stream is closed.
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), stream) == bytes->size();
    if (std::fclose(stream) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", output);
        return 1;
    }
    return 0;
}
