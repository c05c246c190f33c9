// morvane-export: a project's talk as a video file, without a window and without any display server (the
// pictures are drawn through EGL on Mesa's surfaceless platform).
//
//   morvane-export PROJECT.MVPRJ OUT.mp4|OUT.webm [--size WxH] [--fps N] [--voice NAME] [--rate N]
//                  [--volume N] [--subtitles] [--camera X,Y,Z] [--fill-light] [--mouth-closed]
//                  [--movements] [--media FOLDER]
//
// Exit status: 0 written, 1 the export failed or was interrupted (no file is left under the name), 2 bad
// arguments.
#include "ProgressLine.h"
#include "ToolArguments.h"
#include "avatar_view/RigTable.h"
#include "device/MediaDir.h"
#include "export/HeadlessPlatform.h"
#include "export/VideoExport.h"
#include "shell/ProjectFile.h"
#include "speech/voice/OfflineSynthesis.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace morvane;

namespace {

// The length bound handed to ReadProjectFile.
constexpr qsizetype MaxScriptLength = 2024; // what the script box holds
// The upper bound for --size, matching the range in its error message.
constexpr QSize LargestVideo(7680, 4320);
// Set only from the signal handler and handed to ExportVideo as its stop flag. Being atomic, the
// write from the handler and the reads during the export don't race.
std::atomic<bool> Interrupted{false};

// Only stores to the atomic flag, which keeps the handler to what a signal handler may do.
void OnInterrupt(int) {
    Interrupted = true;
}

// Prefixes the tool name, prints to stderr and returns the status, so callers can write return
// Fail(...).
int Fail(const QString& message, int status) {
    std::fprintf(stderr, "morvane-export: %s\n", qPrintable(message));
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // Called before the QGuiApplication is constructed, which is where Qt picks its platform
    // plugin.
    ChooseHeadlessPlatform();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("morvane-export"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Exports a Morvane project's talk to a video file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("The project file (.mvprj)."));
    parser.addPositionalArgument(QStringLiteral("video"),
                                 QStringLiteral("The video to write (.mp4 or .webm)."));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Picture size (default 1280x720)."),
                                  QStringLiteral("WxH"), QStringLiteral("1280x720"));
    const QCommandLineOption fps(QStringLiteral("fps"), QStringLiteral("Frames a second (default 30)."),
                                 QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption voice(
        QStringLiteral("voice"),
        QStringLiteral("Voice: its name, language or identifier (default: the system's)."),
        QStringLiteral("NAME"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Speaking rate, -20 to 10 (default 0)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption volume(QStringLiteral("volume"),
                                    QStringLiteral("Volume, 0 to 100 (default 100)."), QStringLiteral("N"),
                                    QStringLiteral("100"));
    const QCommandLineOption subtitles(QStringLiteral("subtitles"),
                                       QStringLiteral("Also write a WebVTT file beside the video."));
    const QCommandLineOption camera(QStringLiteral("camera"),
                                    QStringLiteral("Eye position (default 0,0,-14)."),
                                    QStringLiteral("X,Y,Z"), QStringLiteral("0,0,-14"));
    const QCommandLineOption fillLight(QStringLiteral("fill-light"),
                                       QStringLiteral("Switch the second light on."));
    const QCommandLineOption mouthClosed(QStringLiteral("mouth-closed"),
                                         QStringLiteral("Close the mouth in pauses (Mouth Closed)."));
    const QCommandLineOption movements(QStringLiteral("movements"),
                                       QStringLiteral("Small random movements (Show Movements)."));
    const QCommandLineOption media(QStringLiteral("media"), QStringLiteral("Folder of the rig files."),
                                   QStringLiteral("FOLDER"));
    parser.addOptions(
        {size, fps, voice, rate, volume, subtitles, camera, fillLight, mouthClosed, movements, media});
    // process() prints help and exits for --help, and exits with a message on unknown options.
    parser.process(application);

    const QStringList positional = parser.positionalArguments();
    // Exactly two positional arguments are needed: the project first, then the output video.
    if (positional.size() != 2)
        return Fail(QStringLiteral("give a project file and a video file name (see --help)"), 2);
    const std::optional<QSize> pictureSize = tools::ParsePictureSize(parser.value(size), LargestVideo);
    if (!pictureSize)
        return Fail(QStringLiteral("--size must be WxH, from 16x16 to 7680x4320"), 2);
    // okNumber is shared by the three integer options, and each toInt call overwrites it before
    // its check.
    bool okNumber = false;
    const int framesPerSecond = parser.value(fps).toInt(&okNumber);
    // For example, "0" or "abc" both give status 2, while "60" passes.
    if (!okNumber || framesPerSecond < 1 || framesPerSecond > 120)
        return Fail(QStringLiteral("--fps must be 1 to 120"), 2);
    const int speakingRate = parser.value(rate).toInt(&okNumber);
    if (!okNumber || speakingRate < -20 || speakingRate > 10)
        return Fail(QStringLiteral("--rate must be -20 to 10"), 2);
    const int loudness = parser.value(volume).toInt(&okNumber);
    if (!okNumber || loudness < 0 || loudness > 100)
        return Fail(QStringLiteral("--volume must be 0 to 100"), 2);
    const std::optional<std::array<float, 3>> eye = tools::ParsePoint(parser.value(camera));
    if (!eye)
        return Fail(QStringLiteral("--camera must be X,Y,Z"), 2);

    // A project that cannot be read ends with status 1, as a failed export rather than a bad
    // argument.
    const ProjectReading project = ReadProjectFile(positional[0], MaxScriptLength);
    if (!project.opened)
        return Fail(project.error, 1);

    ExportRequest request;
    request.outputPath = positional[1];
    request.script = project.script;
    request.rate = speakingRate;
    request.volume = loudness;
    request.framesPerSecond = framesPerSecond;
    request.subtitles = parser.isSet(subtitles);
    request.mouthClosed = parser.isSet(mouthClosed);
    request.showMovements = parser.isSet(movements);
    // A voice is looked up only when given, and an unknown name counts as a bad argument (status
    // 2).
    if (parser.isSet(voice)) {
        const std::optional<QString> found = FindOfflineVoice(parser.value(voice));
        if (!found)
            return Fail(QStringLiteral("there is no voice \"%1\"").arg(parser.value(voice)), 2);
        request.voiceIdentifier = *found;
    }
    request.scene.size = *pictureSize;
    // The comma operator lets one statement copy all three eye coordinates.
    request.scene.cameraX = (*eye)[0], request.scene.cameraY = (*eye)[1], request.scene.cameraZ = (*eye)[2];
    request.scene.fillLight = parser.isSet(fillLight);
    // A missing or blank backdrop in the project falls back to DefaultBackdropFile.
    const QString backdrop = project.backdropFile.value_or(QString()).trimmed();
    request.scene.backdropFile =
        backdrop.isEmpty() ? std::string(DefaultBackdropFile) : backdrop.toStdString();
    if (parser.isSet(media))
        request.scene.mediaFolder = QDir(parser.value(media)).absolutePath().toStdString() + "/";
    else
        request.scene.mediaFolder = FindMediaFolder(std::string(HeadFile), false);

    // The handlers are installed only after all checks pass, so an interrupt before this point
    // ends the process at once with the default action.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // The bar form is chosen only when stderr is a terminal. Redirected output gets plain lines.
    ProgressLine line(stderr, isatty(fileno(stderr)) != 0);
    const ExportOutcome outcome = ExportVideo(
        request,
        [&](const ExportProgress& progress) { line.Update(progress.framesDone, progress.frameCount); },
        Interrupted);
    // Finish runs before any warning is printed, so the warnings start on a fresh line rather than
    // after the bar.
    line.Finish();
    // Warnings come as one newline-separated string, and empty lines are dropped.
    for (const QString& warning : outcome.warnings.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stderr, "morvane-export: warning: %s\n", qPrintable(warning));
    // Covers both failure and interruption, each reported with the outcome's message and status 1.
    if (!outcome.completed)
        return Fail(outcome.message, 1);
    // The summary goes to stdout, apart from the progress and warnings on stderr.
    std::printf("%s: %.2f s, %lld frames (%lld drawn)\n",
                qPrintable(QFileInfo(request.outputPath).absoluteFilePath()), outcome.videoSeconds,
                static_cast<long long>(outcome.frameCount), static_cast<long long>(outcome.framesDrawn));
    if (!outcome.subtitlePath.isEmpty())
        std::printf("%s\n", qPrintable(outcome.subtitlePath));
    return 0;
}
