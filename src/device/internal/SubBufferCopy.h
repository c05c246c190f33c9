#pragma once
// Puts part of a window's back buffer on screen without swapping (GLX_MESA_copy_sub_buffer). A swap
// leaves the back buffer undefined, so every present had to fill the whole window again; a copy leaves it
// as it was, so once the window's back buffer holds a whole frame, the next frame only needs its changed
// rectangle blitted there and copied to the screen. Only X11 with a GLX context offers it (Mesa does, for
// llvmpipe as for its hardware drivers); elsewhere there is none and presents swap as before.

#include <QRect>

#include <memory>

class QOpenGLContext;
class QWindow;

namespace morvane::detail {

class SubBufferCopy {
public:
    // None when the window system or the context cannot copy part of a back buffer.
    static std::unique_ptr<SubBufferCopy> For(QOpenGLContext& context);

    // Copies a rectangle (OpenGL's bottom-up pixels) of the current context's back buffer for the window
    // to the window on screen.
    void Copy(QWindow& window, const QRect& rectangle) const;

private:
    using CopyFunction = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
    SubBufferCopy(void* display, CopyFunction copy) : display_(display), copy_(copy) {}

    void* display_;
    CopyFunction copy_;
};

} // namespace morvane::detail
