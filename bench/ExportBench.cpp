// Video export speed: a fixed paragraph exported at 1280 x 720 and 30 frames a second with the program's
// own rig, without a display server, as morvane-export does. Prints seconds of video made per second of
// work, the share of frames drawn (the rest repeat the frame before), and where the time went.
#include "BenchSupport.h"

#include "avatar_view/RigTable.h"
#include "device/MediaDir.h"
#include "export/HeadlessPlatform.h"
#include "export/VideoExport.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace morvane;

namespace {

const char* const Paragraph =
    "Welcome to this short presentation. Today we look at how a talking head can read a script aloud, "
    "with its mouth following every sound. The voice speaks the text into memory, and each frame of the "
    "video shows the mouth the live view would show at that moment. Frames that do not change are not "
    "drawn again, which keeps the export fast. Thank you for watching.";

} // namespace

int main(int argc, char* argv[]) {
    ChooseHeadlessPlatform();
    QGuiApplication application(argc, argv);
    QTemporaryDir folder;
    ExportRequest request;
    request.outputPath = folder.filePath(QStringLiteral("bench.mp4"));
    request.script = QString::fromUtf8(Paragraph);
    request.scene.size = QSize(1280, 720);
    request.scene.mediaFolder = FindMediaFolder(std::string(HeadFile), false);
    request.scene.backdropFile = std::string(DefaultBackdropFile);
    request.scene.cameraZ = -14;
    request.framesPerSecond = 30;
    std::atomic<bool> cancel{false};
    const auto started = std::chrono::steady_clock::now();
    const ExportOutcome outcome = ExportVideo(request, nullptr, cancel);
    const double work = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!outcome.completed) {
        std::fprintf(stderr, "bench-export: %s\n", qPrintable(outcome.message));
        return 1;
    }
    bench::PrintFigure("video_seconds", outcome.videoSeconds);
    bench::PrintFigure("export_seconds", work);
    bench::PrintFigure("export_speed_x_realtime", outcome.videoSeconds / work);
    bench::PrintFigure("frames", static_cast<double>(outcome.frameCount));
    bench::PrintFigure("frames_drawn_share", static_cast<double>(outcome.framesDrawn) / outcome.frameCount);
    bench::PrintFigure("speaking_seconds", outcome.speakingSeconds);
    bench::PrintFigure("drawing_ms_per_drawn_frame", 1000 * outcome.drawingSeconds / outcome.framesDrawn);
    bench::PrintFigure("encoding_ms_per_frame", 1000 * outcome.encodingSeconds / outcome.frameCount);
    return 0;
}
