#pragma once
// One parser for every encoding: templates and data objects over a token stream (text or binary).

#include "scene/xfile/XFile.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace morvane::xfile {

// Maximum depth of template members inside template members.
inline constexpr std::size_t kMaxTemplateDepth = 64;

// payload is what follows the header (decompressed for tzip and bzip). Objects and the file's own
// template declarations go into contents; references are left for XFile::Finish to index.
Status ParseXPayload(std::span<const std::uint8_t> payload, const XFormat& format, std::string_view fileName,
                     const XTemplateRegistry& templates, XFileContents& contents);

// Checks a template and derives its layout fields; the error text names the template, not the place.
Expected<XTemplate> CheckTemplate(XTemplate templateRecord);

} // namespace morvane::xfile
