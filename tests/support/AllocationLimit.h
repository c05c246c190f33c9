#pragma once
// For exactly one source file of a test program: replaces the global allocation functions so that a test
// can make every allocation above a size fail, as a system out of memory does, and check that the code
// under test turns it into a failure with a message instead of letting it end the program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace morvane::test {

inline std::atomic<std::size_t> AllocationLimit{0}; // 0: no limit

// Allocations larger than `bytes` fail while this lives.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(std::size_t bytes) { AllocationLimit = bytes; }
    ~ScopedAllocationLimit() { AllocationLimit = 0; }
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
};

} // namespace morvane::test

void* operator new(std::size_t size) {
    const std::size_t limit = morvane::test::AllocationLimit;
    if (limit != 0 && size > limit)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
// What operator new above returns comes from malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
