// The shader token helpers equal the platform's published values.
#include "scene/D3DShaders.h"

#include <gtest/gtest.h>

namespace morvane::shaders {
namespace {

// Each expectation pins one helper's result for fixed arguments, so a change to how any helper
// packs its token fails on the line that names that helper.
TEST(ShaderTokens, MatchThePublishedValues) {
    EXPECT_EQ(TokenType(1), 0x20000000u);
    EXPECT_EQ(TokenType(7), 0xE0000000u);
    EXPECT_EQ(TokenType(6), 0u);
    EXPECT_EQ(D3DVSD_STREAM(2), 0x20000002u);
    EXPECT_EQ(D3DVSD_STREAM_TESS(), 0x30000000u);
    EXPECT_EQ(D3DVSD_REG(3, 2), 0x40020003u);
    EXPECT_EQ(D3DVSD_SKIP(4), 0x50040000u);
    EXPECT_EQ(D3DVSD_CONST(5, 2), 0x84000005u);
    EXPECT_EQ(D3DVSD_TESSNORMAL(1, 2), 0x60120002u);
    EXPECT_EQ(D3DVSD_TESSUV(3), 0x70010003u);
    EXPECT_EQ(D3DVSD_END(), 0xFFFFFFFFu);
    EXPECT_EQ(D3DVSD_NOP(), 0u);
    EXPECT_EQ(D3DPS_VERSION(1, 4), 0xFFFF0104u);
    EXPECT_EQ(D3DVS_VERSION(1, 1), 0xFFFE0101u);
    // Both extractors read the same version token, 0xFFFE0203, and return 2 and 3: the same bytes
    // that the two version helpers above write.
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(0xFFFE0203u), 2u);
    EXPECT_EQ(D3DSHADER_VERSION_MINOR(0xFFFE0203u), 3u);
    EXPECT_EQ(D3DSHADER_COMMENT(3), 0x0003FFFEu);
    // A count of 0x8000 adds nothing to the upper half of the token: only the 0xFFFE that the line
    // above also ends with remains.
    EXPECT_EQ(D3DSHADER_COMMENT(0x8000), 0x0000FFFEu);
    // The pixel shader end token and the vertex shader end token are the same value.
    EXPECT_EQ(D3DPS_END(), 0x0000FFFFu);
    EXPECT_EQ(D3DVS_END(), 0x0000FFFFu);
}

} // namespace
} // namespace morvane::shaders
