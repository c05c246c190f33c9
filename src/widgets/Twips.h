#pragma once
// Windows and controls are placed in twips (1/1440 inch); the screen works in pixels. The conversion
// happens here and nowhere else.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace morvane {

inline constexpr int TwipsPerInch = 1440;

inline double ScreenDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

inline int TwipsToPixels(int twips) {
    return qRound(twips * ScreenDotsPerInch() / TwipsPerInch);
}
inline int PixelsToTwips(int pixels) {
    return qRound(pixels * TwipsPerInch / ScreenDotsPerInch());
}

// A control's place as designed: left, top, width and height in twips.
struct TwipRect {
    int left, top, width, height;
};

inline QRect TwipsToPixels(const TwipRect& place) {
    return {TwipsToPixels(place.left), TwipsToPixels(place.top), TwipsToPixels(place.width),
            TwipsToPixels(place.height)};
}

} // namespace morvane
