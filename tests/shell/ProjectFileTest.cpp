// Project files: what Open reads from files of every shape (short, unterminated, binary, huge lines),
// round trips through Save of a table of scripts, safe saving, and which backdrop names are accepted.
#include "avatar_view/RigTable.h"
#include "shell/ProjectFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The bound passed to every ReadProjectFile call below; the huge-line and binary cases check that
// the script is cut to it.
constexpr qsizetype ScriptLimit = 2024;

class ProjectFiles : public ::testing::Test {
protected:
    // Writes the bytes to a file in the temporary folder and returns its path. QFile closes when
    // it goes out of scope, so the data is on disk before the caller reads the path. Each call
    // with the default name overwrites the same file, so each loop case starts from its own bytes.
    QString Write(const QByteArray& bytes, const char* name = "talk.mvprj") {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Removed along with the fixture, so each test starts with an empty folder.
    QTemporaryDir folder_;
};

TEST_F(ProjectFiles, ReadsTitleDescriptionBackdropAndScriptUpToTheEmptyLine) {
    // Surrounding spaces and CR are dropped from each line: "  Welcome " becomes "Welcome". The
    // line of three spaces counts as the empty line that ends the script, so "ignored" is never
    // read.
    const ProjectReading reading = ReadProjectFile(Write("  Welcome \r\nA short talk\r\nmv_bg1.x\r\n  Hello "
                                                         "there. \r\nSecond line.\r\n   \r\nignored\r\n"),
                                                   ScriptLimit);
    EXPECT_TRUE(reading.opened);
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(reading.title, "Welcome");
    EXPECT_EQ(reading.description, "A short talk");
    EXPECT_EQ(reading.backdropFile, "mv_bg1.x");
    EXPECT_EQ(reading.script, "Hello there.\nSecond line.");
}

TEST_F(ProjectFiles, StopsWhereTheFileStops) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
        std::optional<QString> title, backdrop;
        QString script;
    };
    // Here complete is true only when an empty line ends the script. An empty third line also ends
    // the file, so "Not a script" is skipped. The optionals tell a line that never existed
    // (nullopt) from one that is present but empty.
    const Case cases[] = {
        {"three lines", "T\nD\nvsp_bg.x\n", false, "T", "vsp_bg.x", ""},
        {"no ending line", "T\nD\nvsp_bg.x\nOne\nTwo", false, "T", "vsp_bg.x", "One\nTwo"},
        {"empty backdrop: no script", "T\nD\n\nNot a script\n\n", true, "T", "", ""},
        {"one line", "Only a title", false, "Only a title", std::nullopt, ""},
        {"empty file", "", false, std::nullopt, std::nullopt, ""},
        {"LF line ends", "T\nD\nvsp_bg.x\nA\n\n", true, "T", "vsp_bg.x", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectReading reading = ReadProjectFile(Write(c.bytes), ScriptLimit);
        EXPECT_TRUE(reading.opened);
        EXPECT_EQ(reading.complete, c.complete);
        EXPECT_EQ(reading.title, c.title);
        EXPECT_EQ(reading.backdropFile, c.backdrop);
        EXPECT_EQ(reading.script, c.script);
    }
}

TEST_F(ProjectFiles, AFileThatIsNotTextOrTooLargeIsReadSafelyAndBounded) {
    QByteArray binary;
    for (int i = 0; i < 100000; ++i)
        binary += char(i * 7919 % 256);
    const ProjectReading noise = ReadProjectFile(Write(binary), ScriptLimit);
    EXPECT_TRUE(noise.opened);
    EXPECT_LE(noise.script.size(), ScriptLimit);

    // One line of 8 MB and many lines: the script never grows past the box's limit.
    const ProjectReading huge = ReadProjectFile(
        Write("T\nD\nvsp_bg.x\n" + QByteArray(8 << 20, 'a') + "\n" + QByteArray(3000, 'b') + "\n\n"),
        ScriptLimit);
    // The 8 MB line (8 << 20 bytes) is cut to ScriptLimit characters of 'a'. The 3000-character
    // 'b' line adds nothing because the limit is already reached. The empty line after it is still
    // found, so the reading is complete.
    EXPECT_TRUE(huge.complete);
    EXPECT_EQ(huge.script, QString(ScriptLimit, 'a'));

    const ProjectReading missing = ReadProjectFile(folder_.filePath("absent.mvprj"), ScriptLimit);
    EXPECT_FALSE(missing.opened);
    // A file that cannot be opened reports opened false and an error that names the file.
    EXPECT_TRUE(missing.error.contains("absent.mvprj"));
}

TEST_F(ProjectFiles, SaveThenOpenKeepsEveryWord) {
    struct Case {
        const char* name;
        QString script;
        QString readBack;
    };
    // The blank line between paragraphs is gone on reading back, so it cannot end the script
    // early. CRLF becomes LF, and leading spaces are dropped while a leading tab survives.
    const Case cases[] = {
        {"one line", "Hello, world.", "Hello, world."},
        {"paragraphs", "First paragraph.\n\nSecond paragraph.\r\nThird.",
         "First paragraph.\nSecond paragraph.\nThird."},
        {"leading spaces", "   indented line\n\ttabbed", "indented line\n\ttabbed"},
        {"non-ASCII", QString::fromUtf8("Grüße aus Köln — 東京 ☺"),
         QString::fromUtf8("Grüße aus Köln — 東京 ☺")},
        {"markup", R"(Hello <break time="1s"/> <prosody rate="slow">slowly</prosody>)",
         R"(Hello <break time="1s"/> <prosody rate="slow">slowly</prosody>)"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder_.filePath("round.MVPRJ");
        ASSERT_EQ(
            WriteProjectFile(path, {QString::fromUtf8("Titel: Ü"), "Line\nbreak", "mv_bg1.x", c.script}), "");
        const ProjectReading reading = ReadProjectFile(path, ScriptLimit);
        EXPECT_TRUE(reading.complete);
        EXPECT_EQ(reading.title, QString::fromUtf8("Titel: Ü"));
        EXPECT_EQ(reading.description, "Line break");
        EXPECT_EQ(reading.backdropFile, "mv_bg1.x");
        EXPECT_EQ(reading.script, c.readBack);
    }
}

TEST_F(ProjectFiles, AFailedSaveKeepsTheOldFileAndNamesTheFile) {
    const QString path = Write("old\r\ncontent\r\nvsp_bg.x\r\nkept\r\n\r\n");
    // talk.mvprj is a regular file, so nothing can be created inside it. The save must fail with a
    // message naming that path, and must leave the old file readable with its script "kept".
    const QString blocked = folder_.filePath("talk.mvprj/inside.mvprj");
    const QString message = WriteProjectFile(blocked, {"T", "D", "vsp_bg.x", "new"});
    EXPECT_TRUE(message.contains(blocked)) << message.toStdString();
    EXPECT_EQ(ReadProjectFile(path, ScriptLimit).script, "kept");
}

TEST(ProjectBackdrop, OnlyABareFileNameIsAccepted) {
    for (const char* name : {"vsp_bg.x", "MV_BG1.X", "my backdrop.x"})
        EXPECT_TRUE(IsBareFileName(name)) << name;
    for (const char* name :
         {"", ".", "..", "../vsp_bg.x", "/etc/passwd", "media/vsp_bg.x", "..\\x.x", "a\\b.x"})
        EXPECT_FALSE(IsBareFileName(name)) << name;
}

} // namespace
} // namespace morvane
