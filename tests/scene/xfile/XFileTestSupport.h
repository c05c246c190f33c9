#pragma once
// Helpers shared by the .x reader tests: fixture bytes, a readable dump of a parsed tree that every
// encoding must reproduce, and the encodings the writer can produce.

#include "scene/xfile/XFile.h"
#include "scene/xfile/XFileWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::xfile::test {

std::string DataPath(const std::string& relative);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);

// One line per object: template type, name, GUID, member values by name, then its children indented;
// references print as "-> { name <guid> }".
std::string DumpTree(const XFile& file);

// Resolves every reference of the file; the first failure's message, or empty.
std::string ResolveEveryReference(const XFile& file);

struct EncodingCase {
    const char* name;
    XWriteOptions options;
};
const std::vector<EncodingCase>& AllEncodings();

} // namespace morvane::xfile::test
