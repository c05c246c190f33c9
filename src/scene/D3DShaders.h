/*
 * Packs and unpacks 32-bit declaration and version tokens at compile time: a token type is shifted
 * into the top three bits and the operands are ORed into the bits below it.
 */
#pragma once
// Builders and readers of the platform's shader tokens, equal to its published macros. Nothing in the
// program draws with them; they are kept for rigs that carry shader declarations.

#include <cstdint>

namespace morvane::shaders {

// Only 1 to 5 and 7 are accepted; any other value, 0 and 6 included, gives 0, so a token built
// from it has no type bits. Example: TokenType(2) is 2 << 29 = 0x40000000.
constexpr std::uint32_t TokenType(std::uint32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return type << 29;
    default:
        return 0;
    }
}

constexpr std::uint32_t D3DVSD_STREAM(std::uint32_t stream) {
    return TokenType(1) | stream;
}
constexpr std::uint32_t D3DVSD_STREAM_TESS() {
    return TokenType(1) | 0x10000000u;
}
// Example: D3DVSD_REG(3, 2) = 0x40000000 | 0x00020000 | 3 = 0x40020003. Neither operand is masked,
// so reg must stay below 1 << 16 or it overlaps the bits of type.
constexpr std::uint32_t D3DVSD_REG(std::uint32_t reg, std::uint32_t type) {
    return TokenType(2) | (type << 16) | reg;
}
constexpr std::uint32_t D3DVSD_SKIP(std::uint32_t count) {
    return TokenType(2) | 0x10000000u | (count << 16);
}
constexpr std::uint32_t D3DVSD_CONST(std::uint32_t address, std::uint32_t count) {
    return TokenType(4) | (count << 25) | address;
}
constexpr std::uint32_t D3DVSD_TESSNORMAL(std::uint32_t in, std::uint32_t out) {
    return TokenType(3) | (in << 20) | (2u << 16) | out;
}
constexpr std::uint32_t D3DVSD_TESSUV(std::uint32_t out) {
    return TokenType(3) | 0x10000000u | (1u << 16) | out;
}
constexpr std::uint32_t D3DVSD_END() {
    return 0xFFFFFFFFu;
}
constexpr std::uint32_t D3DVSD_NOP() {
    return 0;
}
constexpr std::uint32_t D3DPS_VERSION(std::uint32_t major, std::uint32_t minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
// Example: D3DVS_VERSION(1, 1) = 0xFFFE0101, from which the two readers below return 1 and 1.
constexpr std::uint32_t D3DVS_VERSION(std::uint32_t major, std::uint32_t minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr std::uint32_t D3DSHADER_VERSION_MAJOR(std::uint32_t version) {
    return (version >> 8) & 0xFF;
}
constexpr std::uint32_t D3DSHADER_VERSION_MINOR(std::uint32_t version) {
    return version & 0xFF;
}
// The count is masked to bits 16 to 30. Example: count 3 gives 0x0003FFFE, while a count of 0x8000
// or more loses its high bits.
constexpr std::uint32_t D3DSHADER_COMMENT(std::uint32_t count) {
    return ((count << 16) & 0x7FFF0000u) | 0xFFFE;
}
constexpr std::uint32_t D3DPS_END() {
    return 0x0000FFFF;
}
constexpr std::uint32_t D3DVS_END() {
    return 0x0000FFFF;
}

} // namespace morvane::shaders
