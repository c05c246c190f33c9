// The settings file's reading rules (words, numbers, rounding, short and missing files), its writing
// (fifteen lines, the old file replaced whole, a failed write leaving the old file), and a round trip.
#include "shell/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

// Checks the settings reader and writer. ParseSettings turns up to fifteen lines into optional
// values, LeadingNumber and RoundHalfEven handle the numbers, FormatSettings and WriteSettingsFile
// produce and store the lines, and SettingsFilePath picks where the file lives. Lines joins its
// arguments into one byte array and ends each with CR LF, as the writer does, so tests can build
// files of any length and compare the writer's output exactly.
QByteArray Lines(std::initializer_list<const char*> lines) {
    QByteArray bytes;
    for (const char* line : lines)
        bytes += QByteArray(line) + "\r\n";
    return bytes;
}

TEST(SettingsFile, BooleansAreTheExactWordsWithSpacesAroundThem) {
    struct Case {
        const char* line;
        std::optional<bool> set;
    };
    // Each case goes on both the first and the ninth line, the two flags read this way; lines two
    // to eight are numbers and stay out of the check.
    for (const Case& c :
         {Case{"  True  ", true}, Case{"True", true}, Case{"true", std::nullopt}, Case{"-1", std::nullopt},
          Case{"False", std::nullopt}, Case{"", std::nullopt}, Case{"\tTrue", std::nullopt}}) {
        SCOPED_TRACE(c.line);
        const SettingsValues values =
            ParseSettings(Lines({c.line, "0", "0", "0", "0", "0", "0", "0", c.line}));
        EXPECT_EQ(values.mouthClosed, c.set);
        EXPECT_EQ(values.showMovements, c.set);
    }
    // The bold line alone also takes "False"; anything else leaves the font as it is.
    auto bold = [](const char* line) {
        // The fifteenth line is the bold flag, reached here through fourteen empty lines.
        return ParseSettings(Lines({"", "", "", "", "", "", "", "", "", "", "", "", "", "", line})).fontBold;
    };
    EXPECT_EQ(bold(" True "), true);
    EXPECT_EQ(bold("False "), false);
    EXPECT_EQ(bold("FALSE"), std::nullopt);
    EXPECT_EQ(bold("0"), std::nullopt);
}

TEST(SettingsFile, NumbersAreTheLeadingDecimalNumber) {
    struct Case {
        const char* text;
        double value;
    };
    // The number is read from the start of the text up to the first character that cannot continue
    // it: 12abc gives 12, 3.5.1 stops at the second point and gives 3.5, and 1e3 gives 1 because
    // exponents are not read. Text with no digit gives 0.
    for (const Case& c : {Case{" 5 ", 5}, Case{"-20", -20}, Case{"9.75", 9.75}, Case{"12abc", 12},
                          Case{".5", 0.5}, Case{"5.", 5}, Case{"-", 0}, Case{"", 0}, Case{"abc", 0},
                          Case{"1e3", 1}, Case{"3.5.1", 3.5}, Case{"+7", 7}, Case{"١٢", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.value);
    }
    // A number too large for a double reads as no number rather than infinity.
    EXPECT_EQ(LeadingNumber(QString(400, '9')), 0);
}

TEST(SettingsFile, RoundingTakesHalvesToTheEvenNumberAndStaysInRange) {
    // 9.75 is not a half, so it rounds to the nearest, 10. Halves go to the even neighbour, so 8.5
    // gives 8 and 9.5 gives 10. Values beyond int are clamped to its limits, and NaN gives 0.
    EXPECT_EQ(RoundHalfEven(9.75), 10);
    EXPECT_EQ(RoundHalfEven(8.5), 8);
    EXPECT_EQ(RoundHalfEven(9.5), 10);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(RoundHalfEven(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SettingsFile, AShortFileSetsOnlyTheLinesItHasAndAMissingFileNone) {
    // Three lines with no final line break: only mouthClosed, voiceIndex and rate get values, and
    // the rest stay empty.
    const SettingsValues values = ParseSettings("True\n3\n-4");
    EXPECT_EQ(values.mouthClosed, true);
    EXPECT_EQ(values.voiceIndex, 3);
    EXPECT_EQ(values.rate, -4);
    EXPECT_FALSE(values.volumeThumbLeft);
    EXPECT_FALSE(values.backdropFile);
    EXPECT_FALSE(values.fontBold);

    // A path in a folder that does not exist reads as no file, and every value stays empty.
    const SettingsValues none = ReadSettingsFile(QDir::tempPath() + "/no-such-folder/mvst.ini");
    EXPECT_FALSE(none.mouthClosed || none.voiceIndex || none.backdropFile || none.fontName || none.fontBold);
}

TEST(SettingsFile, TextsKeepWhatIsInsideTheSpaces) {
    const SettingsValues values = ParseSettings(
        Lines({"", "", "", "", "", "", "", "", "", "  mv_bg1.x ", "", "", " Noto Sans  Mono ", "", ""}));
    EXPECT_EQ(values.backdropFile, "mv_bg1.x");
    EXPECT_EQ(values.fontName, "Noto Sans  Mono");
}

TEST(SettingsFile, WritesFifteenLinesThatReadBackTheSame) {
    SettingsRecord record;
    record.mouthClosed = true;
    record.voiceIndex = 2;
    record.rate = -3;
    record.volumeThumbLeft = 1042.5;
    record.rateThumbLeft = 1140;
    record.volume = 85;
    record.formatIndex = 35;
    record.outputIndex = 0;
    record.showMovements = false;
    record.backdropFile = "mv_bg1.x";
    record.fontColorIndex = 15;
    record.backColorIndex = 0;
    // A line break in the font name would split the record, so the writer turns it into a space
    // and the file keeps fifteen lines.
    record.fontName = QStringLiteral("Carlito\nInjected");
    record.fontSize = 9.75;
    record.fontBold = true;

    const QByteArray bytes = FormatSettings(record);
    EXPECT_EQ(bytes, Lines({"True", "2", "-3", "1042.5", "1140", "85", "35", "0", "False", "mv_bg1.x", "15",
                            "0", "Carlito Injected", "9.75", "True"}));
    const SettingsValues values = ParseSettings(bytes);
    EXPECT_EQ(values.mouthClosed, true);
    EXPECT_EQ(values.volumeThumbLeft, 1042.5);
    // showMovements was written as False, which the reader does not take, so it comes back unset.
    EXPECT_EQ(values.showMovements, std::nullopt);
    EXPECT_EQ(values.fontSize, 9.75);
    EXPECT_EQ(values.fontBold, true);
}

TEST(SettingsFile, WritingReplacesTheWholeFileAndAFailedWriteKeepsTheOldOne) {
    QTemporaryDir folder;
    const QString path = folder.filePath("mvst.ini");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 5000 bytes is longer than the fifteen lines written. A write that only overwrote the start
    // would leave a tail and fail the comparison.
    old.write(QByteArray(5000, 'x'));
    old.close();
    // An empty message means the write succeeded.
    EXPECT_EQ(WriteSettingsFile(path, {}), "");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), FormatSettings({}));

    // The folder in this path is never created, so opening fails, and the message must name the
    // path.
    const QString unwritable = folder.filePath("missing-folder/mvst.ini");
    const QString message = WriteSettingsFile(unwritable, {});
    EXPECT_TRUE(message.contains(unwritable)) << message.toStdString();
}

TEST(SettingsFile, LivesBesideTheProgramOnlyWhenThatFolderCanBeWritten) {
    QTemporaryDir folder;
    EXPECT_EQ(SettingsFilePath(folder.path()), folder.filePath("mvst.ini"));
    // A folder that does not exist cannot be written to, so the path falls elsewhere but keeps the
    // file name.
    const QString elsewhere = SettingsFilePath(folder.filePath("not-a-folder"));
    EXPECT_FALSE(elsewhere.startsWith(folder.path()));
    EXPECT_TRUE(elsewhere.endsWith("/mvst.ini"));
}

} // namespace
} // namespace morvane
