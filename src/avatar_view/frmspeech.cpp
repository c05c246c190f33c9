#include "avatar_view/frmspeech.h"

#include "avatar_view/AvatarState.h"
#include "avatar_view/MouthRules.h"
#include "device/D3DConstants.h"
#include "device/D3DInit.h"
#include "device/D3DUtil.h"
#include "device/DeviceWindow.h"
#include "device/MediaDir.h"
#include "device/UserMessages.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace morvane {

frmspeech::frmspeech(QWidget* parent) : QWidget(parent), random_(MovementSeed) {
    setAttribute(Qt::WA_NoSystemBackground);
    view_ = new DeviceWindow;
    container_ = QWidget::createWindowContainer(view_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);

    Timer1.setInterval(MovementIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &frmspeech::MovementTick);
    connect(view_, &DeviceWindow::exposedChanged, this, [this] {
        // The window system may have thrown away what the window showed: draw it all again.
        redraw_.Forget();
        if (SceneReady && view_->isExposed())
            RenderScene();
    });
    connect(view_, &DeviceWindow::resized, this, [this](QSize) { ViewResized(); });
    connect(view_, &DeviceWindow::mousePressed, this,
            [this](QPointF position, Qt::MouseButton) { ViewMouseDown(position.x(), position.y()); });
    connect(view_, &DeviceWindow::mouseMoved, this, [this](QPointF position, Qt::MouseButtons buttons) {
        ViewMouseMove(position.x(), position.y(), buttons);
    });
    connect(view_, &DeviceWindow::mouseReleased, this, [this](QPointF, Qt::MouseButton) { ViewMouseUp(); });
}

frmspeech::~frmspeech() {
    // The device draws on this view's window: it goes with the view.
    if (Device3D && Device3D->Window() == view_)
        ReleaseDeviceGlobals();
}

void frmspeech::Cleanup() {
    SceneReady = false;
    AvatarRoot.reset();
    SceneRoot.reset();
    HeadFrame.reset();
    BackdropFrame.reset();
    MouthFrames = {};
}

bool frmspeech::CreateView() {
    show();
    QCoreApplication::processEvents();
    if (!view_->handle())
        view_->create();
    if (!CreateTestDevice(0, view_)) {
        Messages().ShowMessage(TestDeviceFailedMessage, "", MessageIcon::None);
        Messages().EndProgram();
        return false;
    }
    CameraZ = -22.0f;
    (void)InitDevice(view_, 0, d3d::D3DDEVTYPE_HAL, nullptr); // a failure only shows as nothing drawn
    SetupDefaultScene();
    MediaFolder = FindMediaFolder(std::string(HeadFile), false);
    CurrentMouth = "mo";
    ClearColour = ViewClearColour;
    load_start();
    return true;
}

void frmspeech::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ViewResized();
}

void frmspeech::ViewResized() {
    // The back buffer keeps its size and is stretched onto the view; the projection must follow the
    // view's proportions, or the head would be stretched with it.
    const QSize client = view_->ClientSize();
    if (client.isEmpty() || !Device3D)
        return;
    ClientWidth = client.width();
    ClientHeight = client.height();
    UpdateProjection();
    if (SceneReady)
        RenderScene();
}

void frmspeech::UpdateMovementTimer() {
    if (ShowMovements && !Timer1.isActive())
        Timer1.start();
    else if (!ShowMovements)
        Timer1.stop();
}

} // namespace morvane
