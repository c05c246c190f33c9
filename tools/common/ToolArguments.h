#pragma once
// Argument values the command-line tools share, taken only when the whole text is valid.

#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace morvane::tools {

inline constexpr int SmallestPictureSide = 16;

// "WxH" with both sides from SmallestPictureSide up to the largest size given.
std::optional<QSize> ParsePictureSize(const QString& text, QSize largest);

// "X,Y,Z": a point such as the camera's eye.
std::optional<std::array<float, 3>> ParsePoint(const QString& text);

} // namespace morvane::tools
