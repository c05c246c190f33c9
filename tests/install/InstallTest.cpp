// cmake --install into a fresh prefix: the program runs from there through its link in bin/ and finds
// its media beside itself, and the desktop entry names an icon, a program and a file type that were
// installed with it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString RunProgram(const QString& program, const QStringList& arguments, int* exitCode) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

TEST(Install, TheInstalledProgramFindsItsDataAndTheDesktopKnowsIt) {
    QTemporaryDir prefix;
    int exitCode = 0;
    const QString output = RunProgram(
        QStringLiteral("cmake"), {"--install", MORVANE_BINARY_DIR, "--prefix", prefix.path()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << output.toStdString();

    const QDir root(prefix.path());
    const QString program = root.filePath("bin/morvane");
    ASSERT_TRUE(QFileInfo(program).isSymLink());
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    const QDir appDir = QFileInfo(QFileInfo(program).canonicalFilePath()).dir();
    EXPECT_TRUE(appDir.exists("media/vsp_fmain.x"));
    EXPECT_TRUE(appDir.exists("media/mv_bg1.x"));
    EXPECT_TRUE(appDir.exists("mv1.htm"));
    EXPECT_TRUE(appDir.exists("mv15.htm"));
    // Loaded from beside the program on the first export.
    EXPECT_TRUE(appDir.exists("morvane-ffmpeg-encoder.so"));

    // Drawn from anywhere, through the link: the rig comes from the media folder beside the program.
    const QString picture = prefix.filePath("avatar.png");
    const QString rendered =
        RunProgram(root.filePath("bin/morvane-render"), {"--out", picture, "--size", "160x120"}, &exitCode);
    ASSERT_EQ(exitCode, 0) << rendered.toStdString();
    const QImage image(picture);
    ASSERT_EQ(image.size(), QSize(160, 120));
    EXPECT_NE(image.pixel(80, 50), image.pixel(2, 2)) << "the head is drawn in front of the backdrop";

    // The exporter finds the same rig through its link.
    const QString project = prefix.filePath("talk.mvprj");
    {
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Title\r\nDescription\r\nvsp_bg.x\r\nHello.\r\n\r\n");
    }
    const QString video = prefix.filePath("talk.mp4");
    const QString exported =
        RunProgram(root.filePath("bin/morvane-export"), {project, video, "--size", "160x120"}, &exitCode);
    ASSERT_EQ(exitCode, 0) << exported.toStdString();
    EXPECT_GT(QFileInfo(video).size(), 0);

    QSettings entry(root.filePath("share/applications/org.morvane.Morvane.desktop"), QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Exec").toString(), "morvane %f");
    EXPECT_TRUE(root.exists("share/icons/hicolor/scalable/apps/" + entry.value("Icon").toString() + ".svg"));
    const QString mimeType = entry.value("MimeType").toString().section(';', 0, 0);
    QFile mime(root.filePath("share/mime/packages/org.morvane.Morvane.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QByteArray types = mime.readAll();
    EXPECT_TRUE(types.contains("type=\"" + mimeType.toUtf8() + "\""));
    EXPECT_TRUE(types.contains("pattern=\"*.mvprj\""));
}

} // namespace
