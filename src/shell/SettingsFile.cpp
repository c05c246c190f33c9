/*
 * Reads and writes the fifteen-line settings file. ReadSettingsFile reads at most 1 MiB and passes
 * the bytes to ParseSettings, which picks each line's field by its position: numbers go through
 * LeadingNumber, and flags must be exact words. FormatSettings builds the same fifteen lines from
 * a SettingsRecord with Word and FormatSettingsNumber, and WriteSettingsFile hands them to
 * WriteWholeFile. SettingsFilePath decides which folder both of them use.
 */
#include "shell/SettingsFile.h"

#include "shell/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

QString Word(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

double LeadingNumber(const QString& text) {
    const QString trimmed = WithoutSurroundingSpaces(text);
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    qsizetype digits = 0;
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128) {
        ++end;
        ++digits;
    }
    // A point is taken only when digits stand on one side of it: "5." and ".5" keep it, and "."
    // alone gives 0.
    if (end < trimmed.size() && trimmed[end] == QLatin1Char('.')) {
        qsizetype fraction = end + 1;
        while (fraction < trimmed.size() && trimmed[fraction].unicode() < 128 && trimmed[fraction].isDigit())
            ++fraction;
        if (fraction > end + 1 || digits > 0) {
            digits += fraction - end - 1;
            end = fraction;
        }
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    // For example, "  -3.5abc" is cut to "-3.5" and gives -3.5.
    const double value = trimmed.left(end).toDouble(&ok);
    // A digit string too long for a double would read as infinite or fail, and either case gives
    // 0.
    return ok && std::isfinite(value) ? value : 0;
}

// For example, 2.5 gives 2, 3.5 gives 4, and 3e9 is clamped to the int maximum.
int RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

QString FormatSettingsNumber(double value) {
    if (!std::isfinite(value))
        value = 0;
    char text[400];
    // Fixed format writes the shortest text that reads back to the same double, so 2.0 becomes "2"
    // and 0.1 becomes "0.1". Four hundred characters hold the longest finite double in fixed form.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QString::fromLatin1(text, written.ptr - text);
}

SettingsValues ParseSettings(const QByteArray& bytes) {
    SettingsValues values;
    const QList<QByteArray> rawLines = bytes.split('\n');
    // A final line end leaves an empty piece behind it that is not a line of the file.
    const qsizetype count = bytes.endsWith('\n') ? rawLines.size() - 1 : rawLines.size();
    // Lines after the fifteenth are ignored, and a short file sets only the lines it has.
    for (qsizetype index = 0; index < std::min<qsizetype>(count, SettingsLineCount); ++index) {
        QByteArray raw = rawLines[index];
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = WithoutSurroundingSpaces(QString::fromUtf8(raw));
        const bool isTrue = line == QLatin1String("True");
        // The case number is the line number, and it must match the order of FormatSettings'
        // lines.
        switch (index + 1) {
        case 1:
            // "False" or anything else leaves the value empty, so the caller keeps what it had.
            if (isTrue)
                values.mouthClosed = true;
            break;
        case 2:
            values.voiceIndex = LeadingNumber(line);
            break;
        case 3:
            values.rate = LeadingNumber(line);
            break;
        case 4:
            values.volumeThumbLeft = LeadingNumber(line);
            break;
        case 5:
            values.rateThumbLeft = LeadingNumber(line);
            break;
        case 6:
            values.volume = LeadingNumber(line);
            break;
        case 7:
            values.formatIndex = LeadingNumber(line);
            break;
        case 8:
            values.outputIndex = LeadingNumber(line);
            break;
        case 9:
            if (isTrue)
                values.showMovements = true;
            break;
        case 10:
            // An empty line is still stored as an empty backdrop name.
            values.backdropFile = line.toStdString();
            break;
        case 11:
            values.fontColorIndex = LeadingNumber(line);
            break;
        case 12:
            values.backColorIndex = LeadingNumber(line);
            break;
        case 13:
            // An empty font name is stored as well; ld_settings is what skips it.
            values.fontName = line;
            break;
        case 14:
            values.fontSize = LeadingNumber(line);
            break;
        case 15:
            if (isTrue)
                values.fontBold = true;
            else if (line == QLatin1String("False"))
                values.fontBold = false;
            break;
        }
    }
    return values;
}

QString SettingsFilePath(const QString& appPath) {
    const QFileInfo folder(appPath);
    // Beside the program only when that folder exists and can be written.
    if (folder.isDir() && folder.isWritable())
        return appPath + QLatin1Char('/') + QLatin1String(SettingsFileName);
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The configuration folder is created so that the later write has somewhere to go.
    QDir().mkpath(configFolder);
    return configFolder + QLatin1Char('/') + QLatin1String(SettingsFileName);
}

SettingsValues ReadSettingsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Fifteen short lines; a file far larger than that is not one of ours and is read only as far as
    // its fifteen lines could reach.
    constexpr qint64 MaxSettingsBytes = 1 << 20;
    return ParseSettings(file.read(MaxSettingsBytes));
}

QByteArray FormatSettings(const SettingsRecord& record) {
    // The order of these lines is the file's layout and must match ParseSettings' cases.
    const QString lines[SettingsLineCount] = {
        Word(record.mouthClosed),
        FormatSettingsNumber(record.voiceIndex),
        FormatSettingsNumber(record.rate),
        FormatSettingsNumber(record.volumeThumbLeft),
        FormatSettingsNumber(record.rateThumbLeft),
        FormatSettingsNumber(record.volume),
        FormatSettingsNumber(record.formatIndex),
        FormatSettingsNumber(record.outputIndex),
        Word(record.showMovements),
        QString::fromStdString(record.backdropFile),
        FormatSettingsNumber(record.fontColorIndex),
        FormatSettingsNumber(record.backColorIndex),
        record.fontName,
        FormatSettingsNumber(record.fontSize),
        Word(record.fontBold),
    };
    QByteArray bytes;
    for (const QString& line : lines) {
        // A line break inside a text would shift every later line; the file has no way to hold one.
        QString safe = line;
        // For example, a font name "A\nB" is written as "A B", which keeps fifteen lines.
        safe.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        bytes += safe.toUtf8() + "\r\n";
    }
    return bytes;
}

QString WriteSettingsFile(const QString& path, const SettingsRecord& record) {
    return WriteWholeFile(path, FormatSettings(record), QStringLiteral("Could not write the settings file"));
}

} // namespace morvane
