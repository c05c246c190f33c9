/*
 * Draws the program's named SVG pictures in one of three colour looks. SourceOf reads each
 * resource file once and caches its bytes. Picture puts the look's colours in place of the
 * placeholder words in a copy and renders it on a transparent pixmap of the requested size.
 */
#include "widgets/PictureStore.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace morvane {

namespace {

struct LookColours {
    const char* background;
    const char* edge;
    const char* foreground;
};

LookColours ColoursOf(PictureLook look) {
    switch (look) {
    case PictureLook::Highlighted:
        return {"#4a74b0", "#9cc0f0", "#ffffff"};
    case PictureLook::Selected:
        return {"#2b5a8c", "#6fa0d8", "#ffffff"};
    case PictureLook::Normal:
        break;
    }
    // Normal, and any value not listed, use these colours.
    return {"#3a3d44", "#5c606b", "#d7dae0"};
}

QByteArray SourceOf(const QString& name) {
    static QHash<QString, QByteArray> sources;
    auto found = sources.find(name);
    if (found == sources.end()) {
        QFile file(QStringLiteral(":/pictures/") + name + QStringLiteral(".svg"));
        // A file that cannot be opened is cached as empty, so it is never read again and Picture
        // returns a null pixmap for it.
        found = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *found;
}

} // namespace

QPixmap Picture(const QString& name, PictureLook look, QSize size) {
    QByteArray source = SourceOf(name);
    if (source.isEmpty() || size.isEmpty())
        return {};
    const LookColours colours = ColoursOf(look);
    // The copy is changed here; the cached source keeps its placeholders for the other looks.
    source.replace("BACKGROUND", colours.background);
    source.replace("EDGE", colours.edge);
    source.replace("FOREGROUND", colours.foreground);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

} // namespace morvane
