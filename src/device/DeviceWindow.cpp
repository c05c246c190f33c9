/*
 * Wraps a Qt window for device output. It starts with an OpenGL surface, and after
 * UseRasterSurface it uses a backing store that shows frames handed over as images and repaints
 * the last one on expose. Sizes and mouse positions are reported in device pixels so they match
 * the back buffer.
 */
#include "device/DeviceWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace morvane {

DeviceWindow::DeviceWindow(QWindow* parent) : QWindow(parent) {
    setSurfaceType(QSurface::OpenGLSurface);
}

DeviceWindow::~DeviceWindow() = default;

QSize DeviceWindow::ClientSize() const {
    const qreal ratio = devicePixelRatio();
    // Logical size times the ratio, rounded: 800x600 at a ratio of 1.25 gives 1000x750.
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

QRect DeviceWindow::ScreenRect() const {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void DeviceWindow::UseRasterSurface() {
    if (UsesRasterSurface())
        return;
    // The surface type only takes hold when the platform window is created, so a created window is
    // destroyed and created again, and shown again if it was visible.
    const bool wasCreated = handle() != nullptr;
    const bool wasVisible = isVisible();
    if (wasCreated)
        destroy();
    setSurfaceType(QSurface::RasterSurface);
    backingStore_ = std::make_unique<QBackingStore>(this);
    if (wasCreated)
        create();
    if (wasVisible)
        show();
}

void DeviceWindow::PresentImage(const QImage& frame) {
    if (!UsesRasterSurface())
        return;
    // The frame is kept so that an expose can repaint it without a new Present.
    lastFrame_ = frame;
    PaintLastFrame();
}

void DeviceWindow::PaintLastFrame() {
    if (!backingStore_ || !isExposed() || lastFrame_.isNull())
        return;
    const QRect area(QPoint(0, 0), size());
    backingStore_->resize(size());
    backingStore_->beginPaint(area);
    {
        QPainter painter(backingStore_->paintDevice());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, lastFrame_);
    }
    backingStore_->endPaint();
    backingStore_->flush(area);
}

void DeviceWindow::exposeEvent(QExposeEvent*) {
    // With an OpenGL surface there is no backing store, so only the signal goes out.
    PaintLastFrame();
    emit exposedChanged();
}

void DeviceWindow::resizeEvent(QResizeEvent*) {
    emit resized(ClientSize());
}

} // namespace morvane

namespace morvane {

void DeviceWindow::mousePressEvent(QMouseEvent* event) {
    // Scaled to device pixels: (100, 50) at a ratio of 2 becomes (200, 100).
    emit mousePressed(event->position() * devicePixelRatio(), event->button());
}

void DeviceWindow::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->position() * devicePixelRatio(), event->buttons());
}

void DeviceWindow::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event->position() * devicePixelRatio(), event->button());
}

} // namespace morvane
