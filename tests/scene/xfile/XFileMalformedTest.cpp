// Malformed input: one fixture per named fault with its exact message, and every good file truncated
// and byte-patched at many places, where the reader must fail cleanly or succeed.

#include "XFileTestSupport.h"

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace morvane::xfile::test {
namespace {

struct MalformedCase {
    const char* file;
    const char* message; // after "FILE: "
};

// The binary and compressed rows are made by malformed/make-binary.sh from malformed/src/small.x.
const MalformedCase kMalformed[] = {
    {"not-xfile.x", "byte 0: not an .x file (no \"xof \" signature)"},
    {"short-header.x", "byte 10: truncated header (10 of 16 bytes)"},
    {"bad-version.x", "byte 4: unsupported version '0909'"},
    {"bad-encoding.x", "byte 8: unknown encoding 'abc '"},
    {"bad-float-size.x", "byte 12: unsupported float size '0016'"},
    {"unknown-template.x", "line 3, column 2: object of unknown template 'Widget'"},
    {"unterminated-string.x", "line 3, column 2: unterminated string"},
    {"count-too-large.x",
     "line 3, column 9: array 'vertices' of 1000000 elements cannot fit in the rest of the file"},
    {"data-ends-early.x", "line 8, column 1: expected an integer, found '}'"},
    {"truncated-text.x", "line 7, column 1: expected a number, found the end of the file"},
    {"bad-number.x", "line 3, column 7: bad number '2.0.0'"},
    {"value-too-large.x", "line 3, column 2: 70000 does not fit in a WORD"},
    {"unknown-member-type.x", "line 5, column 8: template 'Wobble': unknown member type 'Jiggle'"},
    {"bad-dimension.x", "line 2, column 10: template 'Wobble': array 'parts' is sized by 'weight', which is "
                        "not a single integer"},
    {"reference-to-nothing.x", "line 4, column 3: reference to 'Jaw' matches no data object"},
    {"guid-reference-to-nothing.x",
     "line 5, column 2: reference to <0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0> matches no data object"},
    {"missing-brace.x",
     "line 3, column 2: expected '{' to open the 'Frame' object, found name 'FrameTransformMatrix'"},
    {"nesting-too-deep.x", "line 3, column 1537: objects nest deeper than 256 levels"},
    {"truncated-bin.x", "byte 70: array 'vertices' of 3 elements cannot fit in the rest of the file"},
    {"truncated-bin64.x", "byte 70: float list of 9 entries runs past the end"},
    {"count-too-large-bin.x",
     "byte 70: array 'vertices' of 2147483647 elements cannot fit in the rest of the file"},
    {"leftover-values-bin.x", "byte 112: 1 value of this list left over after the object's data"},
    {"unknown-token-bin.x", "byte 37: unknown token 99"},
    {"bad-string-terminator-bin.x", "byte 269: string not closed by ';' or ','"},
    {"truncated-tzip.x", "byte 20: block 0: 139 compressed bytes run past the end (20 left)"},
    {"bad-signature-bzip.x", "byte 20: block 0: bad block signature (expected \"CK\")"},
    {"bad-deflate-bzip.x", "byte 20: block 0: bad deflate data (invalid block type)"},
    {"size-mismatch-tzip.x", "byte 16: declared size 12345 does not match the 291 bytes decompressed"},
    {"truncated-block-header-bzip.x", "byte 165: block 1: truncated block header"},
};

// Loads the bytes and resolves every reference: the first fault's message, or empty.
std::string FirstFault(std::span<const std::uint8_t> bytes, const std::string& name) {
    auto file = ReadXFile(bytes, name);
    if (!file)
        return file.Error().message;
    return ResolveEveryReference(*file);
}

TEST(XFileMalformed, EachFixtureFailsWithItsMessage) {
    for (const MalformedCase& row : kMalformed) {
        const auto bytes = ReadBytes(DataPath(std::string("malformed/") + row.file));
        EXPECT_EQ(FirstFault(bytes, row.file), std::string(row.file) + ": " + row.message);
    }
}

TEST(XFileMalformed, NoFixtureWithoutARow) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("malformed"))) {
        if (entry.path().extension() == ".x")
            files.insert(entry.path().filename().string());
    }
    std::set<std::string> rows;
    for (const MalformedCase& row : kMalformed)
        rows.insert(row.file);
    EXPECT_EQ(files, rows);
}

enum class WriteBack { No, Yes };

// Every outcome is acceptable except a crash or hang (caught by the sanitizers and the test timeout);
// a failure must still name the file, and what loads must resolve and, when asked, write back out.
void ExpectCleanOutcome(std::span<const std::uint8_t> bytes, const std::string& what,
                        WriteBack writeBack = WriteBack::Yes) {
    auto file = ReadXFile(bytes, "sweep.x");
    if (!file) {
        EXPECT_EQ(file.Error().message.rfind("sweep.x: ", 0), 0u) << what << ": " << file.Error().message;
        return;
    }
    const std::string fault = ResolveEveryReference(*file);
    EXPECT_TRUE(fault.empty() || fault.rfind("sweep.x: ", 0) == 0) << what << ": " << fault;
    if (writeBack == WriteBack::No)
        return;
    for (const XWriteOptions& form : {XWriteOptions{XEncoding::CompressedBinary, XFloatSize::Bits64},
                                      XWriteOptions{XEncoding::Text, XFloatSize::Bits32}}) {
        auto written = WriteXFile(*file, form); // may refuse names text cannot hold, but then says so
        if (written) {
            auto again = ReadXFile(*written, "again.x");
            EXPECT_TRUE(again) << what << ": " << again.Error().message;
        }
    }
}

// Inputs that once crashed, hung or did not survive being written back (found by the fuzzer or by
// review), each named after its fault, so each stays fixed.
TEST(XFileMalformed, RegressionsFailCleanlyOrRoundTrip) {
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("regressions")))
        ExpectCleanOutcome(ReadBytes(entry.path().string()), entry.path().filename().string());
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> GoodFiles() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    auto scene = ReadXFileFromPath(DataPath("scene.x"));
    EXPECT_TRUE(scene);
    for (const EncodingCase& encoding : AllEncodings()) {
        auto bytes = WriteXFile(*scene, encoding.options);
        EXPECT_TRUE(bytes);
        files.emplace_back(std::string("scene.") + encoding.name, std::move(*bytes));
    }
    files.emplace_back("lenient.x", ReadBytes(DataPath("lenient.x")));
    files.emplace_back("small.x", ReadBytes(DataPath("malformed/src/small.x")));
    return files;
}

TEST(XFileSweep, TruncatedAtEveryLength) {
    for (const auto& [name, bytes] : GoodFiles()) {
        for (std::size_t length = 0; length < bytes.size(); ++length)
            ExpectCleanOutcome(std::span(bytes).first(length), name + " cut at " + std::to_string(length));
    }
}

TEST(XFileSweep, BytePatchedAtManyPlaces) {
    // 0x01 stands for "the byte plus one": a nearby token number, length or digit.
    const std::uint8_t patches[] = {0x00, 0xFF, 0x01};
    for (const auto& [name, original] : GoodFiles()) {
        std::vector<std::uint8_t> bytes = original;
        // Every byte of small files; for larger ones a stride that still reaches every region.
        const std::size_t stride = std::max<std::size_t>(1, bytes.size() / 500);
        for (std::size_t at = 0; at < bytes.size(); at += stride) {
            for (std::uint8_t patch : patches) {
                bytes[at] = static_cast<std::uint8_t>(patch == 0x01 ? original[at] + 1 : patch);
                // Writing back is left to the truncations and the fuzzer, to keep this sweep quick.
                ExpectCleanOutcome(bytes,
                                   name + " byte " + std::to_string(at) + " = " + std::to_string(bytes[at]),
                                   WriteBack::No);
            }
            bytes[at] = original[at];
        }
    }
}

} // namespace
} // namespace morvane::xfile::test
