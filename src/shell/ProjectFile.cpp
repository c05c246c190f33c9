#include "shell/ProjectFile.h"

#include "shell/TextFiles.h"

#include <QFile>

namespace morvane {

namespace {

// One line without its end, or nothing at the end of the file. A line longer than maxBytes is cut there
// and the rest of it skipped, so a file without line ends is never read into memory whole.
std::optional<QString> ReadLine(QFile& file, qint64 maxBytes) {
    if (file.atEnd())
        return std::nullopt;
    QByteArray line = file.readLine(maxBytes + 1);
    if (line.isEmpty() && file.atEnd())
        return std::nullopt;
    if (!line.endsWith('\n')) {
        constexpr qint64 SkipChunkBytes = 1 << 16;
        for (QByteArray rest = file.readLine(SkipChunkBytes); !rest.isEmpty() && !rest.endsWith('\n');
             rest = file.readLine(SkipChunkBytes)) {
        }
    }
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return WithoutSurroundingSpaces(QString::fromUtf8(line));
}

} // namespace

ProjectReading ReadProjectFile(const QString& path, qsizetype maxScriptLength) {
    ProjectReading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.error =
            QStringLiteral("Could not open the project file \"%1\": %2").arg(path, file.errorString());
        return reading;
    }
    reading.opened = true;
    // Four bytes a character at the most in UTF-8: a line longer than that could not fit the script.
    const qint64 maxLineBytes = 4 * static_cast<qint64>(maxScriptLength) + 4;
    if (!(reading.title = ReadLine(file, maxLineBytes)) ||
        !(reading.description = ReadLine(file, maxLineBytes)) ||
        !(reading.backdropFile = ReadLine(file, maxLineBytes)))
        return reading;
    if (reading.backdropFile->isEmpty()) {
        reading.complete = true;
        return reading;
    }
    while (const std::optional<QString> line = ReadLine(file, maxLineBytes)) {
        if (line->isEmpty()) {
            reading.complete = true;
            break;
        }
        if (reading.script.size() < maxScriptLength) {
            if (!reading.script.isEmpty())
                reading.script += QLatin1Char('\n');
            reading.script += *line;
            reading.script.truncate(maxScriptLength);
        }
    }
    return reading;
}

QByteArray FormatProject(const Project& project) {
    auto oneLine = [](QString text) {
        return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .toUtf8();
    };
    QByteArray bytes = oneLine(project.title) + "\r\n" + oneLine(project.description) + "\r\n" +
                       oneLine(project.backdropFile) + "\r\n";
    for (QString line : project.script.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!WithoutSurroundingSpaces(line).isEmpty())
            bytes += line.toUtf8() + "\r\n";
    }
    return bytes + "\r\n";
}

QString WriteProjectFile(const QString& path, const Project& project) {
    return WriteWholeFile(path, FormatProject(project), QStringLiteral("Could not save the project"));
}

} // namespace morvane
