// The sizes and points the command-line tools take: a value is taken whole or not at all.
#include "ToolArguments.h"

#include <gtest/gtest.h>

namespace morvane::tools {
namespace {

TEST(ToolArguments, PictureSizes) {
    // The upper bound passed in: sizes up to 7680x4320 pass and one pixel more on either side
    // fails, while the cases put the lower bound at 16, with 15 refused.
    const QSize largest(7680, 4320);
    const struct {
        const char* text;
        std::optional<QSize> size;
    } cases[] = {
        {"320x240", QSize(320, 240)}, {"16x16", QSize(16, 16)},   {"7680x4320", QSize(7680, 4320)},
        {"15x240", std::nullopt},     {"320x15", std::nullopt},   {"7681x4320", std::nullopt},
        {"7680x4321", std::nullopt},  {"wide", std::nullopt},     {"320x", std::nullopt},
        {"320x240x2", std::nullopt},  {"-320x240", std::nullopt}, {"320.5x240", std::nullopt},
        {"", std::nullopt},
    };
    // Each case prints its text on failure, so the failing one is named.
    for (const auto& c : cases)
        EXPECT_EQ(ParsePictureSize(QString::fromLatin1(c.text), largest), c.size) << c.text;
}

TEST(ToolArguments, Points) {
    EXPECT_EQ(ParsePoint(QStringLiteral("0,0,-14")), (std::array<float, 3>{0, 0, -14}));
    EXPECT_EQ(ParsePoint(QStringLiteral("1.5,-2,3e1")), (std::array<float, 3>{1.5f, -2, 30}));
    // Two or four parts, non-numbers, an empty part, an empty text and another separator all give
    // nullopt rather than a partly read point.
    for (const char* text : {"1,2", "1,2,3,4", "a,b,c", "1,,3", "", "1;2;3"})
        EXPECT_EQ(ParsePoint(QString::fromLatin1(text)), std::nullopt) << text;
}

} // namespace
} // namespace morvane::tools
