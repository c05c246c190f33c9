#pragma once
// The window a device draws on: the "window handle" the creation code passes around. A hardware device
// renders with OpenGL straight into it; a reference device renders offscreen and copies finished frames
// into it as pictures, for which the window switches to a raster surface.

#include <QBackingStore>
#include <QImage>
#include <QRect>
#include <QWindow>

#include <memory>

namespace morvane {

class DeviceWindow : public QWindow {
    Q_OBJECT
public:
    explicit DeviceWindow(QWindow* parent = nullptr);
    ~DeviceWindow() override;

    // Client area in device pixels (what the back buffer is sized from).
    QSize ClientSize() const;
    // The window's rectangle on the screen, in logical pixels.
    QRect ScreenRect() const;

    // Switches to a raster surface so that finished frames can be shown without OpenGL.
    void UseRasterSurface();
    bool UsesRasterSurface() const { return surfaceType() == QSurface::RasterSurface; }
    // Shows a frame rendered elsewhere (raster surface only); the picture is stretched to the client area.
    void PresentImage(const QImage& frame);

signals:
    void resized(QSize clientSize);
    void exposedChanged();
    // Mouse positions in client pixels (device pixels, as the client size).
    void mousePressed(QPointF position, Qt::MouseButton button);
    void mouseMoved(QPointF position, Qt::MouseButtons buttons);
    void mouseReleased(QPointF position, Qt::MouseButton button);

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintLastFrame();

    std::unique_ptr<QBackingStore> backingStore_;
    QImage lastFrame_;
};

} // namespace morvane
