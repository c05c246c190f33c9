// Cost of frames on the real device: an empty frame (clear and present, finished on the device) is the
// baseline later frame costs are measured against.
#include "BenchSupport.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"

#include <QGuiApplication>

#include <cstdio>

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
    ReleaseDeviceGlobals();
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    std::printf("renderer: %s\n", ProbeOpenGL().renderer.c_str());
    for (auto [width, height] : {std::pair{800, 600}, {1920, 1080}})
        if (!MeasureEmptyFrame(width, height)) {
            std::fprintf(stderr, "bench-render: no 3D device could be made\n");
            return 1;
        }
    return 0;
}
