// Cost of frames on the real device: an empty frame (clear and present, finished on the device) is the
// baseline; a frame of the whole avatar rig (one RenderScene of the view, drawn whole) is measured against
// it, a frame of its backdrop alone, and what one new mouth costs as lip-sync asks for it (one
// decide_viseme: both its RenderScene calls, the first of which has nothing new to show).
#include "BenchSupport.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/RigTable.h"
#include "avatar_view/frmspeech.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/MediaDir.h"
#include "scene/CD3DFrame.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <string>

using namespace morvane;

namespace {

void ProcessEventsFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool MeasureEmptyFrame(int width, int height) {
    DeviceWindow window;
    window.resize(width, height);
    window.show();
    ProcessEventsFor(200);
    if (!CreateTestDevice(0, &window) || !InitDevice(&window, 0, d3d::D3DDEVTYPE_HAL, nullptr))
        return false;
    SetupDefaultScene();
    const double ms = bench::MedianMilliseconds(
        [] {
            if (!CheckDevice())
                return;
            ClearScene(0xFFFFFFFF);
            Device3D->BeginScene();
            Device3D->EndScene();
            PresentScene(nullptr);
            Device3D->Finish();
        },
        200, 10);
    bench::PrintFigure("empty_frame_" + std::to_string(width) + "x" + std::to_string(height) + "_ms", ms);
    // The least any frame that shows something costs: the back buffer put on screen, nothing drawn.
    const double presentMs = bench::MedianMilliseconds(
        [] {
            PresentScene(nullptr);
            Device3D->Finish();
        },
        200, 10);
    bench::PrintFigure("present_only_" + std::to_string(width) + "x" + std::to_string(height) + "_ms",
                       presentMs);
    ReleaseDeviceGlobals();
    return true;
}

bool MeasureRigFrame(int width, int height) {
    frmspeech view;
    view.resize(width, height);
    if (!view.CreateView())
        return false;
    ProcessEventsFor(200);
    CameraZ = -14;
    view.zoom_in();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    auto measure = [&] {
        return bench::MedianMilliseconds(
            [&] {
                view.ForgetPresentedPicture(); // every frame drawn whole
                view.RenderScene();
                Device3D->Finish();
            },
            100, 5);
    };
    bench::PrintFigure("rig_frame_" + size + "_ms", measure());
    // The backdrop alone fills every pixel: on a software rasteriser that fill is a large share of the
    // rig frame whatever the backdrop's mesh, so it is shown on its own.
    const std::string mouth = CurrentMouth;
    view.HeadFrameOf()->Enabled = false;
    CurrentMouth = "none";
    bench::PrintFigure("backdrop_only_frame_" + size + "_ms", measure());
    view.HeadFrameOf()->Enabled = true;
    CurrentMouth = mouth;
    view.RenderScene();
    view.RenderScene();

    // Ordinary visemes in turn, each a new mouth: open vowels, closed lips, teeth, rounded lips.
    constexpr float Visemes[] = {2, 21, 19, 7, 11, 18, 4, 16};
    std::size_t next = 0;
    bench::PrintFigure("mouth_change_" + size + "_ms", bench::MedianMilliseconds(
                                                           [&] {
                                                               NextViseme =
                                                                   Visemes[next++ % std::size(Visemes)];
                                                               view.decide_viseme();
                                                               Device3D->Finish();
                                                           },
                                                           200, 8));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    std::printf("renderer: %s\n", ProbeOpenGL().renderer.c_str());
    const std::string media = FindMediaFolder(std::string(HeadFile), false);
    const bool haveRig = QFileInfo::exists(QString::fromStdString(media + std::string(HeadFile)));
    if (!haveRig)
        std::fprintf(stderr, "bench-render: no rig in %s; rig frames are not measured\n", media.c_str());
    for (auto [width, height] : {std::pair{800, 600}, {1920, 1080}}) {
        if (!MeasureEmptyFrame(width, height) || (haveRig && !MeasureRigFrame(width, height))) {
            std::fprintf(stderr, "bench-render: no 3D device could be made\n");
            return 1;
        }
    }
    return 0;
}
