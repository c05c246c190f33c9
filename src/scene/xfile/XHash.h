#pragma once
// Hashing for the reader's lookups (template names and GUIDs, object names and GUIDs). The names come
// from the file, so a fixed, public hash would let a file pick names that all land in one bucket and
// turn every lookup into a scan; SipHash-1-3 under a key drawn once per process does not allow it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane::xfile {

std::uint64_t KeyedHash(const void* bytes, std::size_t count) noexcept;

struct KeyedNameHash {
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(KeyedHash(text.data(), text.size()));
    }
};

} // namespace morvane::xfile
