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
    // The bytes not read yet, for callers that sweep them in place and then Skip what they took.
    const std::uint8_t* Current() const { return data_.data() + offset_; }

    bool ReadU32(std::uint32_t& value) { return ReadRaw(&value, sizeof value); }
    bool ReadFloat(float& value) { return ReadRaw(&value, sizeof value); }

    // Copies count elements of elementSize bytes into destination (trivially copyable elements).
    bool ReadArray(void* destination, std::size_t count, std::size_t elementSize) {
        if (count > Remaining() / elementSize)
            return false;
        return ReadRaw(destination, count * elementSize);
    }

    // Like ReadArray, but leaves the elements where they lie: at points to them.
    bool View(std::size_t count, std::size_t elementSize, const std::uint8_t*& at) {
        if (count > Remaining() / elementSize)
            return false;
        at = Current();
        offset_ += count * elementSize;
        return true;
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

// count elements of T lying in an object's data, read where they are (the data need not be aligned
// for T): the mesh builder takes each once, so a copy would only cost another pass over fresh memory.
template <typename T> class XDataArray {
public:
    XDataArray() = default;
    XDataArray(const std::uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::uint8_t* Bytes() const { return bytes_; }
    T operator[](std::size_t index) const {
        T value;
        std::memcpy(&value, bytes_ + index * sizeof(T), sizeof(T));
        return value;
    }

private:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace morvane::mesh::internal
