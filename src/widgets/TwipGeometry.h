#pragma once
// Windows and controls are laid out in twips, and layout code reads back what it set: a pixel rectangle
// converted back loses up to 7 twips at 96 dpi, enough to push a stacked panel off by one pixel per row.
// So a widget placed here keeps its twip rectangle beside its pixel one; it is trusted for as long as
// the pixel geometry is still the one it converts to (someone else moving the widget wins).

#include "widgets/Twips.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

namespace morvane {

inline QRect TwipsToPixels(const QRect& twips) {
    return {TwipsToPixels(twips.left()), TwipsToPixels(twips.top()), TwipsToPixels(twips.width()),
            TwipsToPixels(twips.height())};
}

inline void SetTwipsGeometry(QWidget* widget, const QRect& twips) {
    widget->setProperty("morvaneTwips", twips);
    widget->setGeometry(TwipsToPixels(twips));
}

inline QRect TwipsGeometry(const QWidget* widget) {
    const QVariant stored = widget->property("morvaneTwips");
    if (stored.isValid() && TwipsToPixels(stored.toRect()) == widget->geometry())
        return stored.toRect();
    const QRect pixels = widget->geometry();
    return {PixelsToTwips(pixels.left()), PixelsToTwips(pixels.top()), PixelsToTwips(pixels.width()),
            PixelsToTwips(pixels.height())};
}

inline void MoveTwips(QWidget* widget, int left, int top) {
    QRect twips = TwipsGeometry(widget);
    twips.moveTo(left, top);
    SetTwipsGeometry(widget, twips);
}
inline void SetTwipsLeft(QWidget* widget, int left) {
    MoveTwips(widget, left, TwipsGeometry(widget).top());
}
inline void SetTwipsTop(QWidget* widget, int top) {
    MoveTwips(widget, TwipsGeometry(widget).left(), top);
}
inline void SetTwipsWidth(QWidget* widget, int width) {
    QRect twips = TwipsGeometry(widget);
    twips.setWidth(width);
    SetTwipsGeometry(widget, twips);
}
inline void SetTwipsHeight(QWidget* widget, int height) {
    QRect twips = TwipsGeometry(widget);
    twips.setHeight(height);
    SetTwipsGeometry(widget, twips);
}

} // namespace morvane
