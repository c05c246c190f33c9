#pragma once
// Reads the data bytes of an .x object front to back. Every read is checked against what is left, in
// the overflow-safe direction, and a failed read changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morvane::mesh::internal {

class XDataCursor {
public:
    explicit XDataCursor(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Remaining() const { return data_.size() - offset_; }
    std::size_t Offset() const { return offset_; }

    bool ReadU32(std::uint32_t& value) { return ReadRaw(&value, sizeof value); }
    bool ReadFloat(float& value) { return ReadRaw(&value, sizeof value); }

    // Copies count elements of elementSize bytes into destination (trivially copyable elements).
    bool ReadArray(void* destination, std::size_t count, std::size_t elementSize) {
        if (count > Remaining() / elementSize)
            return false;
        return ReadRaw(destination, count * elementSize);
    }

    bool Skip(std::size_t count, std::size_t elementSize) {
        if (count > Remaining() / elementSize)
            return false;
        offset_ += count * elementSize;
        return true;
    }

    // How many elements of elementSize bytes are left: for messages about counts the data cannot hold.
    std::size_t ElementsLeft(std::size_t elementSize) const { return Remaining() / elementSize; }

private:
    bool ReadRaw(void* destination, std::size_t size) {
        if (size > Remaining())
            return false;
        if (size > 0)
            std::memcpy(destination, data_.data() + offset_, size);
        offset_ += size;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

} // namespace morvane::mesh::internal
