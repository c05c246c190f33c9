/*
 * Trims only space characters from both ends of a value, and writes a whole file through QSaveFile
 * so the target changes only when commit succeeds.
 */
#include "shell/TextFiles.h"

#include <QSaveFile>

namespace morvane {

QString WithoutSurroundingSpaces(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes, const QString& what) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    // Reached when any step fails; a short write also counts as a failure. The reason comes from
    // the save file's error string.
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, file.errorString());
}

} // namespace morvane
