#pragma once
// "mvst.ini": fifteen values, one a line, whose meaning is their line number. Reading keeps to what each
// line says and leaves alone what a line does not say; writing replaces the whole file at once.
//
// Accepted on reading: CR LF or LF line ends, spaces around every value. Booleans are the words "True"
// and "False" exactly; numbers are the longest leading decimal number of the line (0 when there is none);
// texts are taken as they are, without the spaces around them. A missing file or missing lines leave the
// values they would have set untouched.

#include <QString>

#include <optional>
#include <string>

namespace morvane {

inline constexpr const char* SettingsFileName = "mvst.ini";
inline constexpr int SettingsLineCount = 15;

// What the file holds, line by line; a value the file does not set is empty.
struct SettingsValues {
    std::optional<bool> mouthClosed;         // 1: only "True" sets it
    std::optional<double> voiceIndex;        // 2
    std::optional<double> rate;              // 3
    std::optional<double> volumeThumbLeft;   // 4: twips
    std::optional<double> rateThumbLeft;     // 5: twips
    std::optional<double> volume;            // 6
    std::optional<double> formatIndex;       // 7
    std::optional<double> outputIndex;       // 8
    std::optional<bool> showMovements;       // 9: only "True" sets it
    std::optional<std::string> backdropFile; // 10
    std::optional<double> fontColorIndex;    // 11
    std::optional<double> backColorIndex;    // 12
    std::optional<QString> fontName;         // 13
    std::optional<double> fontSize;          // 14
    std::optional<bool> fontBold;            // 15: "True" or "False"; anything else leaves it
};

// The whole state to write: every line has a value.
struct SettingsRecord {
    bool mouthClosed = false;
    double voiceIndex = 0, rate = 0, volumeThumbLeft = 0, rateThumbLeft = 0, volume = 0, formatIndex = 0,
           outputIndex = 0;
    bool showMovements = false;
    std::string backdropFile;
    double fontColorIndex = 0, backColorIndex = 0;
    QString fontName;
    double fontSize = 0;
    bool fontBold = false;
};

// Where the file lives: beside the program when its folder can be written, otherwise in the user's
// configuration folder, so settings are never silently lost on an installed copy.
QString SettingsFilePath(const QString& appPath);

// Reads the file; a file that cannot be opened gives no values at all.
SettingsValues ReadSettingsFile(const QString& path);
// The same from the file's bytes.
SettingsValues ParseSettings(const QByteArray& bytes);
// The fifteen lines, CR LF after each.
QByteArray FormatSettings(const SettingsRecord& record);
// Writes a new file and puts it in place of the old one only when it is complete, so a full disk or a
// crash never leaves a half-written file. Empty when it worked, else a message naming the file.
QString WriteSettingsFile(const QString& path, const SettingsRecord& record);

// Number reading and rounding as the file's values need them.
// The longest leading part of text (after the spaces around it) that reads as a decimal number: an
// optional sign, digits, an optional point and digits; 0 when there is none.
double LeadingNumber(const QString& text);
// To the nearest whole number, halves to the even one; clamped to what an int holds.
int RoundHalfEven(double value);
// A number as the file writes it: no exponent, a decimal point only where there is a fraction.
QString FormatSettingsNumber(double value);

} // namespace morvane
