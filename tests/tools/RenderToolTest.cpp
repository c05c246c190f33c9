// morvane-render draws the avatar as the view does and writes a PNG; bad arguments are refused.
#include "support/TestRig.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The path is joined at compile time from the build directory the build defines.
const QString Tool = QStringLiteral(MORVANE_BINARY_DIR "/bin/morvane-render");

// Gives the tool's exit code, or -1 when it cannot be started, runs past 60 seconds or does not
// exit normally; stderr is copied into errors only when a pointer is given.
int RunTool(const QStringList& arguments, QString* errors = nullptr) {
    QProcess process;
    process.start(Tool, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(RenderTool, WritesThePictureOfTheChosenMouth) {
    QTemporaryDir folder;
    WriteRig(folder.path());
    const QString closed = folder.filePath("mo.png"), open = folder.filePath("m1.png");
    ASSERT_EQ(RunTool({"--out", closed, "--size", "320x240", "--media", folder.path()}), 0);
    ASSERT_EQ(RunTool({"--out", open, "--size", "320x240", "--mouth", "m1", "--media", folder.path()}), 0);
    const QImage a(closed), b(open);
    EXPECT_EQ(a.size(), QSize(320, 240));
    // The two calls differ only in --mouth, so different pictures show that the chosen mouth
    // reaches the output.
    EXPECT_NE(a, b);
    // The head's grey stands in the middle of a white-cleared view with a backdrop behind.
    EXPECT_NE(a.pixel(160, 100), qRgb(255, 255, 255));
}

TEST(RenderTool, ContactSheetHoldsEveryState) {
    QTemporaryDir folder;
    WriteRig(folder.path());
    const QString sheet = folder.filePath("sheet.png");
    ASSERT_EQ(RunTool({"--out", sheet, "--size", "64x48", "--sheet", "--media", folder.path()}), 0);
    // Seven columns of 64 pixels and four rows of 48 + 28 pixels each: 448 by 304 pixels for 7 × 4
    // = 28 cells.
    EXPECT_EQ(QImage(sheet).size(), QSize(7 * 64, 4 * (48 + 28)));
}

TEST(RenderTool, RefusesBadArguments) {
    QString errors;
    // Refused arguments end with exit code 2; with no arguments at all, the message names the
    // missing --out.
    EXPECT_EQ(RunTool({}, &errors), 2);
    EXPECT_TRUE(errors.contains("--out")) << errors.toStdString();
    // A size that is not two numbers, and a camera point with only two coordinates, are refused
    // the same way.
    EXPECT_EQ(RunTool({"--out", "/tmp/x.png", "--size", "wide"}, &errors), 2);
    EXPECT_EQ(RunTool({"--out", "/tmp/x.png", "--camera", "1,2"}, &errors), 2);
}

} // namespace
} // namespace morvane
