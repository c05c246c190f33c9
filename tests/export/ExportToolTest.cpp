// morvane-export runs with no display server at all (no DISPLAY, no Wayland): it draws through EGL's
// surfaceless platform, writes the video and its subtitles, reports progress one line a second when its
// output is not a terminal, and leaves no file behind when it fails or is stopped.
#include "DecodedVideo.h"
#include "support/TestRig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The tool's path is fixed at build time by joining the build directory macro to its relative
// path, so each test runs the binary built alongside it.
const QString Tool = QStringLiteral(MORVANE_BINARY_DIR "/bin/morvane-export");

// Each test gets a fresh temporary folder holding a media folder with the rig and a project file;
// the tests then compare the folder's files against exactly what should remain.
class ExportTool : public ::testing::Test {
protected:
    // The project's lines are CRLF-ended: title, description, backdrop file name, then one
    // sentence per line, then an empty line.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        media_ = folder_.filePath(QStringLiteral("media"));
        QDir().mkpath(media_);
        WriteRig(media_);
        project_ = folder_.filePath(QStringLiteral("talk.MVPRJ"));
        // The file is not closed by hand: QFile closes it when it goes out of scope at the end of
        // SetUp, before any test body runs.
        QFile file(project_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "A talk\r\nFor the tool\r\nvsp_bg.x\r\nGood morning.\r\nThis is the second sentence.\r\n\r\n");
    }
    // With the display variables removed, the tool cannot reach an X or Wayland server. The media
    // folder and size are appended after the caller's arguments. Start does not wait, so callers
    // can watch the process while it runs.
    void Start(QProcess& process, QStringList arguments,
               const QString& size = QStringLiteral("160x120")) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        arguments << "--media" << media_ << "--size" << size;
        process.start(Tool, arguments);
    }
    // Returns -1 both on a two-minute timeout (leaving errors and output untouched) and on a
    // crash, so neither can pass for the expected exit codes 0, 1 or 2.
    int Run(const QStringList& arguments, QString* errors = nullptr, QString* output = nullptr) const {
        QProcess process;
        Start(process, arguments);
        if (!process.waitForFinished(120000))
            return -1;
        if (errors)
            *errors = QString::fromUtf8(process.readAllStandardError());
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // QDir::Files leaves out the media subfolder, and Hidden lists dot-files. Case-sensitive
    // sorting puts "talk.MVPRJ" before "talk.mp4", because 'M' sorts before 'm'.
    QStringList Files() const {
        QStringList names = QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort(Qt::CaseSensitive);
        return names;
    }

    QTemporaryDir folder_;
    QString media_, project_;
};

TEST_F(ExportTool, WritesTheVideoAndSubtitlesWithoutADisplayServer) {
    const QString video = folder_.filePath(QStringLiteral("talk.mp4"));
    QString errors, output;
    ASSERT_EQ(Run({project_, video, "--subtitles", "--fps", "25"}, &errors, &output), 0)
        << errors.toStdString();
    // The written video's path is reported on standard output, while progress goes to standard
    // error.
    EXPECT_TRUE(output.contains(video)) << output.toStdString();
    // Not a terminal: plain lines, the last one at 100 %.
    EXPECT_TRUE(errors.contains(QStringLiteral("100% "))) << errors.toStdString();
    // A carriage return would mean the progress line is redrawn in place, which is terminal-style
    // output.
    EXPECT_FALSE(errors.contains(QLatin1Char('\r')));
    // The subtitles take the video's name with a .vtt extension.
    EXPECT_EQ(Files(), QStringList({"talk.MVPRJ", "talk.mp4", "talk.vtt"}));
    const DecodedVideo decoded = DecodeVideo(video, 22050);
    ASSERT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.framesPerSecond, 25);
    ASSERT_FALSE(decoded.frames.empty());
    EXPECT_EQ(decoded.frames.front().size(), QSize(160, 120));
    QFile vtt(folder_.filePath(QStringLiteral("talk.vtt")));
    ASSERT_TRUE(vtt.open(QIODevice::ReadOnly));
    const QString cues = QString::fromUtf8(vtt.readAll());
    // Newlines on both sides show that each sentence is a cue line of its own.
    EXPECT_TRUE(cues.contains(QStringLiteral("\nGood morning.\n"))) << cues.toStdString();
    EXPECT_TRUE(cues.contains(QStringLiteral("\nThis is the second sentence.\n"))) << cues.toStdString();
}

// The backdrop "../vsp_bg.x" points outside the media folder; the export still succeeds with exit
// code 0 and only warns.
TEST_F(ExportTool, ABackdropOutsideTheMediaFolderIsLeftOutWithAWarning) {
    const QString project = folder_.filePath(QStringLiteral("elsewhere.mvprj"));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Title\r\nDescription\r\n../vsp_bg.x\r\nHello.\r\n\r\n");
    file.close();
    QString errors;
    EXPECT_EQ(Run({project, folder_.filePath(QStringLiteral("elsewhere.mp4"))}, &errors), 0)
        << errors.toStdString();
    EXPECT_TRUE(
        errors.contains(QStringLiteral("morvane-export: warning: The backdrop \"../vsp_bg.x\" is not a file "
                                       "name in the media folder")))
        << errors.toStdString();
}

TEST_F(ExportTool, FailuresAndStopsLeaveNoFile) {
    QString errors;
    const QString missing = folder_.filePath(QStringLiteral("gone/talk.mp4"));
    // A missing output folder or project exits with 1, while a bad option value exits with 2; each
    // Run overwrites errors.
    EXPECT_EQ(Run({project_, missing}, &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("does not exist"))) << errors.toStdString();
    EXPECT_EQ(Run({folder_.filePath(QStringLiteral("none.mvprj")), folder_.filePath(QStringLiteral("a.mp4"))},
                  &errors),
              1);
    EXPECT_TRUE(errors.contains(QStringLiteral("none.mvprj"))) << errors.toStdString();
    EXPECT_EQ(Run({project_, folder_.filePath(QStringLiteral("a.mp4")), "--rate", "fast"}, &errors), 2);
    EXPECT_TRUE(errors.contains(QStringLiteral("--rate"))) << errors.toStdString();
    EXPECT_EQ(Run({project_, folder_.filePath(QStringLiteral("a.mp4")), "--voice", "no-such-voice"}, &errors),
              2);
    EXPECT_TRUE(errors.contains(QStringLiteral("no-such-voice"))) << errors.toStdString();

    // Stopped while drawing, as soon as its first progress line about frames appears (a second into a
    // talk long enough to take several).
    const QString longProject = folder_.filePath(QStringLiteral("long.mvprj"));
    QFile file(longProject);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Long\r\nTalk\r\nvsp_bg.x\r\n");
    // Twelve long sentences drawn at 1280x720 keep the tool busy long enough to print a frame
    // progress line before it is stopped.
    for (int line = 0; line < 12; ++line)
        file.write("This sentence is here to make the talk long enough to stop it halfway.\r\n");
    file.write("\r\n");
    file.close();
    QProcess process;
    Start(process, {longProject, folder_.filePath(QStringLiteral("stopped.mp4"))},
          QStringLiteral("1280x720"));
    process.setReadChannel(QProcess::StandardError);
    QByteArray seen;
    // The loop ends either when " frames " has been seen or when 60 seconds pass with no new
    // output.
    while (!seen.contains(" frames ") && process.waitForReadyRead(60000))
        seen += process.readAllStandardError();
    // On Unix terminate sends SIGTERM; the tool must exit with 1 and report the cancellation.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("cancelled"));
    // Neither stopped.mp4 nor any output from the earlier failed runs may remain.
    EXPECT_EQ(Files(), QStringList({"long.mvprj", "talk.MVPRJ"}));
}

} // namespace
} // namespace morvane
