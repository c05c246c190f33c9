#pragma once
// What the settings file and project files share: their padding rule and how they are written.

#include <QByteArray>
#include <QString>

namespace morvane {

// Without the spaces before and after it: only the space character, the files' own padding; a tab or any
// other character is part of the value.
QString WithoutSurroundingSpaces(const QString& text);

// Writes bytes to a new file and puts it in place of path only when it is complete, so a full disk or a
// crash never leaves a half-written file and a failure keeps the old one. Empty when it worked, else
// what (e.g. "Could not save the project") followed by the file's name and the reason.
QString WriteWholeFile(const QString& path, const QByteArray& bytes, const QString& what);

} // namespace morvane
