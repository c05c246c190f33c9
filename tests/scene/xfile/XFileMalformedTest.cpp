// Malformed input: one fixture per named fault with its exact message, and every good file truncated
// and byte-patched at many places, where the reader must fail cleanly or succeed.

#include "../../support/AllocationLimit.h"
#include "XFileTestSupport.h"

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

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

// ---- Hostile input, generated: sizes that overflow, files that unfold, lookups that must stay linear ----

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> TextFile(std::string_view body) {
    return Bytes("xof 0303txt 0032\n" + std::string(body));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

// Raw deflate of one block, as the compressed encodings hold it.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> input) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&stream, input.size()));
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A "tzip" file of the given blocks, each compressed on its own, under the given declared size.
std::vector<std::uint8_t> CompressedFile(const std::vector<std::vector<std::uint8_t>>& blocks,
                                         std::uint32_t declaredSize) {
    std::vector<std::uint8_t> file = Bytes("xof 0303tzip0032");
    PutU32(file, declaredSize);
    for (const auto& block : blocks) {
        const auto packed = Deflate(block);
        PutU16(file, static_cast<std::uint32_t>(block.size()));
        PutU16(file, static_cast<std::uint32_t>(packed.size() + 2));
        file.push_back('C');
        file.push_back('K');
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

struct HostileCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* message; // after "hostile.x: "; a place, then the fault
};

const HostileCase kHostile[] = {
    {"dimensions multiply past 32 bits",
     [] {
         return TextFile(
             "template Huge { <11111111-2222-3333-4444-555555555555> array DWORD a[65536][65536]; }");
     },
     "line 2, column 10: template 'Huge': array 'a' has more than 4294967295 elements"},
    {"element size times count passes 32 bits",
     [] { return TextFile("template Huge { array DOUBLE a[1000000000]; }"); },
     "line 2, column 10: template 'Huge': member 'a' brings the data past 4294967295 bytes"},
    {"nested template times count passes 32 bits",
     [] {
         return TextFile(
             "template Row { array FLOAT x[100000]; }\ntemplate Grid { array Row rows[100000]; }");
     },
     "line 3, column 10: template 'Grid': member 'rows' brings the data past 4294967295 bytes"},
    {"sum of members passes 32 bits",
     [] { return TextFile("template Pair { array FLOAT a[1000000000]; array FLOAT b[1000000000]; }"); },
     "line 2, column 10: template 'Pair': member 'b' brings the data past 4294967295 bytes"},
    {"templates nest past the limit",
     [] {
         std::string body = "template T0 { DWORD v; }\n";
         for (int i = 1; i <= 70; ++i)
             body += "template T" + std::to_string(i) + " { T" + std::to_string(i - 1) + " v; }\n";
         return TextFile(body);
     },
     "line 66, column 10: template 'T64': templates nest deeper than 64"},
    {"declared data larger than the rest of the file (nothing reserved for it)",
     [] {
         return TextFile("template Row { array FLOAT x[1000]; }\ntemplate Grid { array Row rows[1000000]; "
                         "}\nGrid { 1.0; }");
     },
     "line 4, column 1: object of template 'Grid' needs at least 1000000000 values, more than the rest of "
     "the "
     "file can hold"},
    {"compressed output passes the declared size",
     [] { return CompressedFile({std::vector<std::uint8_t>(4000, ' ')}, 100); },
     "byte 20: block 0: decompresses past the declared size of 100 bytes"},
    {"compressed block claims more than deflate can give",
     [] {
         auto file = CompressedFile({Bytes("Frame A { }")}, 27);
         file[20] = 0xff; // uncompressed size 65535, from about ten bytes
         file[21] = 0xff;
         return file;
     },
     "byte 20: block 0: claims 65535 bytes from 13, more than deflate can give"},
    {"compressed file unfolds past its ratio bound",
     [] { return CompressedFile(std::vector(40, std::vector<std::uint8_t>(65535, ' ')), 0xffffffffu); },
     "byte 1635: block 19: decompresses to more than 64 times the file's size"},
    {"many objects that carry nothing (each would cost far more memory than its bytes)",
     [] {
         std::string body;
         for (int i = 0; i < 20000; ++i)
             body += "Frame{}\n";
         return TextFile(body);
     },
     "line 6598, column 1: more than 6596 objects, more than a file of this size describes"},
};

TEST(XFileMalformed, HostileInputFailsNamingThePlace) {
    for (const HostileCase& row : kHostile) {
        SCOPED_TRACE(row.what);
        const auto bytes = row.make();
        auto file = ReadXFile(bytes, "hostile.x");
        ASSERT_FALSE(file);
        const std::string& message = file.Error().message;
        EXPECT_EQ(message.rfind("hostile.x: ", 0), 0u) << message;
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
}

// Object names and GUIDs from the file find their objects through hash maps; a lookup that scanned would
// make these files take minutes (the test's timeout), where they take a fraction of a second.
TEST(XFileScale, SixtyThousandTemplatesAndTheirObjectsRead) {
    constexpr int kTemplates = 60000;
    // Names of one length with a long common start are the costliest to tell apart by comparison.
    const std::string prefix = "ExporterGeneratedTemplateWithAVeryLongCommonPrefix_";
    std::string body;
    for (int i = 0; i < kTemplates; ++i) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "<%08X-0000-4000-8000-000000000000>", i);
        char name[16];
        std::snprintf(name, sizeof name, "%06d", i);
        body += "template " + prefix + name + " { " + guid + " DWORD v; }\n";
    }
    for (int i = 0; i < kTemplates; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%06d", i);
        body += prefix + name + " { " + std::to_string(i) + "; }\n";
    }
    auto file = ReadXFile(TextFile(body), "templates.x");
    ASSERT_TRUE(file) << file.Error().message;
    ASSERT_EQ(file->Objects().size(), static_cast<std::size_t>(kTemplates));
    EXPECT_EQ(file->DeclaredTemplates().size(), static_cast<std::size_t>(kTemplates));
    EXPECT_EQ(file->Objects().back()->Template().name, prefix + "059999");
}

TEST(XFileScale, FortyThousandReferencesByGuidResolve) {
    constexpr int kObjects = 40000;
    // One name for all, so a name lookup narrows nothing; the GUIDs tell them apart.
    std::string body;
    auto guid = [](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "<%08X-1111-4222-8333-444444444444>", i);
        return std::string(text);
    };
    for (int i = 0; i < kObjects; ++i)
        body += "Frame Bone " + guid(i) + " { }\n";
    body += "Frame Skeleton {\n";
    for (int i = kObjects - 1; i >= 0; --i)
        body += (i % 2 ? "  { Bone " : "  { ") + guid(i) + " }\n";
    body += "}\n";
    auto file = ReadXFile(TextFile(body), "references.x");
    ASSERT_TRUE(file) << file.Error().message;
    const XObject& skeleton = *file->Objects().back();
    ASSERT_EQ(skeleton.Children().size(), static_cast<std::size_t>(kObjects));
    for (int i = 0; i < kObjects; ++i) {
        auto resolved = skeleton.Children()[static_cast<std::size_t>(i)].Resolve();
        ASSERT_TRUE(resolved) << resolved.Error().message;
        ASSERT_EQ(*resolved, file->Objects()[static_cast<std::size_t>(kObjects - 1 - i)].get());
    }
}

// A file is free to need more memory than the system has; the read then fails naming the file and the
// place it had reached, and the objects before it are kept when asked for.
TEST(XFileMalformed, RefusedMemoryFailsTheReadWithAMessage) {
    std::string body = "Frame Small { }\nMesh Big {\n200000;\n";
    for (int i = 0; i < 200000; ++i)
        body += "1;2;3;,\n";
    body += "0;;\n}\n";
    const auto bytes = TextFile(body);
    {
        morvane::test::ScopedAllocationLimit limit(2 << 20);
        auto file = ReadXFile(bytes, "oom.x");
        ASSERT_FALSE(file);
        EXPECT_EQ(file.Error().kind, XErrorKind::OutOfMemory);
        EXPECT_EQ(file.Error().message.rfind("oom.x: line 4, column ", 0), 0u) << file.Error().message;
        EXPECT_NE(file.Error().message.find(": out of memory"), std::string::npos) << file.Error().message;
        auto kept = ReadXFileUpToFault(bytes, "oom.x");
        ASSERT_TRUE(kept);
        ASSERT_TRUE(kept->Failure());
        ASSERT_EQ(kept->Objects().size(), 1u);
        EXPECT_EQ(kept->Objects()[0]->Name(), "Small");
    }
    EXPECT_TRUE(ReadXFile(bytes, "oom.x"));
}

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
