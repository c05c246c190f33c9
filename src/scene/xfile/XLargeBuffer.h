#pragma once
// Big buffers of a load (object data, mesh streams, scratch tables) are written once, right after they
// are allocated, so their cost is mostly the page faults of that first write. Asking for huge pages on
// them turns 512 faults into one where the system grants it; elsewhere, or for small buffers, these
// helpers are a plain reserve.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvane::xfile {

// Below this, a buffer cannot hold a whole aligned huge page worth asking for.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{4} << 20;

inline void AdviseLargeRange([[maybe_unused]] const void* begin, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kLargeBufferBytes)
        return;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#endif
}

// reserve(count), with the new storage advised before anything is written to it (the elements already
// held are moved there afterwards).
template <typename T> void ReserveLarge(std::vector<T>& values, std::size_t count) {
    if (count <= values.capacity())
        return;
    if (count * sizeof(T) < kLargeBufferBytes) {
        values.reserve(count);
        return;
    }
    if (values.empty()) {
        values.reserve(count);
        AdviseLargeRange(values.data(), count * sizeof(T));
        return;
    }
    std::vector<T> bigger;
    bigger.reserve(count);
    AdviseLargeRange(bigger.data(), count * sizeof(T));
    bigger.insert(bigger.end(), std::make_move_iterator(values.begin()),
                  std::make_move_iterator(values.end()));
    values.swap(bigger);
}

// Room for at least count elements, growing by half again at least so that appends stay amortised.
template <typename T> void GrowLarge(std::vector<T>& values, std::size_t count) {
    if (count <= values.capacity())
        return;
    const std::size_t grown = values.capacity() + values.capacity() / 2;
    ReserveLarge(values, count > grown ? count : grown);
}

template <typename T> void ResizeLarge(std::vector<T>& values, std::size_t count) {
    ReserveLarge(values, count);
    values.resize(count);
}

template <typename T> void AssignLarge(std::vector<T>& values, std::size_t count, const T& value) {
    if (count > values.capacity()) {
        values.clear();
        ReserveLarge(values, count);
    }
    values.assign(count, value);
}

} // namespace morvane::xfile
