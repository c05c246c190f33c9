#pragma once
// The dark grey (0x404040) the program's child windows and panels stand on.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace morvane {

inline constexpr QRgb DarkWindowColour = 0x404040;

inline void UseDarkBackground(QWidget& window) {
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(DarkWindowColour));
    window.setPalette(palette);
}

} // namespace morvane
