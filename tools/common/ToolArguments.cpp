/*
 * Turns tool argument text into a picture size or a three-number point. It returns nullopt unless
 * every part converts, and for sizes unless both sides lie between SmallestPictureSide and the
 * given largest size.
 */
#include "ToolArguments.h"

#include <QStringList>

namespace morvane::tools {

std::optional<QSize> ParsePictureSize(const QString& text, QSize largest) {
    // Only exactly two parts pass: "1280" and "1280x720x3" are both refused.
    const QStringList sides = text.split(QLatin1Char('x'));
    if (sides.size() != 2)
        return std::nullopt;
    bool okWidth = false, okHeight = false;
    const QSize size(sides[0].toInt(&okWidth), sides[1].toInt(&okHeight));
    // With largest 7680x4320, "8000x100" fails on width and "15x900" fails on the lower bound.
    if (!okWidth || !okHeight || size.width() < SmallestPictureSide || size.height() < SmallestPictureSide ||
        size.width() > largest.width() || size.height() > largest.height())
        return std::nullopt;
    return size;
}

std::optional<std::array<float, 3>> ParsePoint(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    std::array<float, 3> point{};
    for (std::size_t i = 0; i < point.size(); ++i) {
        bool ok = false;
        // QStringList takes an int index, hence the cast. An empty part, as in "1,,2", fails
        // toFloat and rejects the whole point.
        point[i] = parts[static_cast<int>(i)].toFloat(&ok);
        if (!ok)
            return std::nullopt;
    }
    return point;
}

} // namespace morvane::tools
