/*
 * Computes SipHash-1-3 over arbitrary bytes under a 128-bit key that Key draws from
 * std::random_device on first use and keeps for the rest of the process. The function-local static
 * makes that draw happen once, even when first calls are concurrent. Equal inputs hash equally
 * within one run, but the results differ between runs.
 */
#include "scene/xfile/XHash.h"

#include <cstring>
#include <random>

namespace morvane::xfile {

namespace {

struct HashKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

const HashKey& Key() {
    static const HashKey key = [] {
        std::random_device device;
        auto draw = [&device] { return (std::uint64_t{device()} << 32) ^ device(); };
        return HashKey{draw(), draw()};
    }();
    return key;
}

// Valid only for bits from 1 to 63; every caller passes a constant in that range.
constexpr std::uint64_t Rotate(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void Round() {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    }
    void Absorb(std::uint64_t word) {
        v3 ^= word;
        Round();
        v0 ^= word;
    }
};

} // namespace

// SipHash-1-3: one compression round per word, three finalisation rounds.
std::uint64_t KeyedHash(const void* bytes, std::size_t count) noexcept {
    const HashKey& key = Key();
    SipState state{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
                   key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::size_t left = count;
    // Full 8-byte words are loaded little-endian on any host.
    for (; left >= 8; left -= 8, p += 8) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word |= std::uint64_t{p[i]} << (8 * i);
        state.Absorb(word);
    }
    // Final word: the low byte of the length goes in the top byte, with the 0 to 7 leftover bytes
    // below it. For 11 bytes, that is 11 << 56 with bytes 8 to 10 in the low three bytes.
    std::uint64_t last = std::uint64_t{count & 0xff} << 56;
    for (std::size_t i = 0; i < left; ++i)
        last |= std::uint64_t{p[i]} << (8 * i);
    state.Absorb(last);
    state.v2 ^= 0xff;
    state.Round();
    state.Round();
    state.Round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

} // namespace morvane::xfile
