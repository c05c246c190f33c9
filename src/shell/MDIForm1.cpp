#include "shell/MDIForm1.h"

#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/UserMessages.h"

#include <QWidget>

namespace morvane {

namespace {
constexpr std::uint32_t ViewClearColor = 0xFFFFFFFF; // opaque white
}

MDIForm1::MDIForm1(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Morvane"));
    resize(1024, 768);
    view_ = new DeviceWindow;
    QWidget* container = QWidget::createWindowContainer(view_, this);
    container->setMinimumSize(320, 240);
    setCentralWidget(container);
    connect(view_, &DeviceWindow::exposedChanged, this, &MDIForm1::DrawFrame);
    connect(view_, &DeviceWindow::resized, this, &MDIForm1::DrawFrame);
}

MDIForm1::~MDIForm1() { ReleaseDeviceGlobals(); }

bool MDIForm1::StartDevice() {
    if (!CreateTestDevice(0, view_)) {
        Messages().ShowMessage(TestDeviceFailedMessage, "", MessageIcon::None);
        Messages().EndProgram();
        return false;
    }
    if (!InitDevice(view_, 0, d3d::D3DDEVTYPE_HAL, nullptr))
        return false;
    SetupDefaultScene();
    DrawFrame();
    return true;
}

void MDIForm1::DrawFrame() {
    if (!Device3D || !CheckDevice())
        return;
    ClearScene(ViewClearColor);
    Device3D->BeginScene();
    Device3D->EndScene();
    PresentScene(nullptr);
}

} // namespace morvane
