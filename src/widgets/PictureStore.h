#pragma once
// The program's pictures (buttons, switches, status) in one family: each is an SVG drawn in the look it
// is asked for, so normal, highlighted and selected buttons always match.

#include <QPixmap>
#include <QSize>
#include <QString>

namespace morvane {

enum class PictureLook { Normal, Highlighted, Selected };

// name is the file name without ".svg" (e.g. "start"); an unknown name gives a null pixmap.
QPixmap Picture(const QString& name, PictureLook look, QSize size);

} // namespace morvane
