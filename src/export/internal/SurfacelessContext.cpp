/*
 * Makes an OpenGL 3.3 core context straight from EGL, with no surface, for when Qt runs on its
 * eglfs platform, and lets Qt adopt it. Create initializes the default display, binds desktop
 * OpenGL, picks a pbuffer-capable configuration and makes the context. The holder keeps the
 * display and context as untyped pointers and destroys the context in its destructor. Adopt wraps
 * the same EGL context in a new QOpenGLContext on each call.
 */
#include "export/internal/SurfacelessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QGuiApplication>
#include <QOpenGLContext>

namespace morvane::detail {

// The comparison is exact and case-sensitive, so any other platform name, such as "xcb" or
// "wayland", gives false.
bool NeedsSurfacelessContext() {
    return QGuiApplication::platformName() == QLatin1String("eglfs");
}

std::unique_ptr<SurfacelessContext> SurfacelessContext::Create(QString& error) {
    // The platform's own display: Qt's EGL platform opened the default display, which EGL_PLATFORM chose.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        // The EGL error code is shown in hex, so an uninitialized display reports "error 0x3001".
        error = QStringLiteral("EGL has no display to draw on (error 0x%1)").arg(eglGetError(), 0, 16);
        return nullptr;
    }
    // The bound API is per thread and eglCreateContext uses it, so this must run on the same
    // thread, before the context is made.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = QStringLiteral("EGL offers no desktop OpenGL");
        return nullptr;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Only the first matching configuration is asked for and used; a count of zero means nothing
    // matched.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        error = QStringLiteral("EGL has no configuration for offscreen OpenGL");
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = QStringLiteral("EGL cannot make an OpenGL 3.3 core context (error 0x%1)")
                    .arg(eglGetError(), 0, 16);
        return nullptr;
    }
    std::unique_ptr<SurfacelessContext> made(new SurfacelessContext);
    made->display_ = display;
    made->context_ = context;
    return made;
}

SurfacelessContext::~SurfacelessContext() {
    if (context_) {
        // The context is released from this thread before it is destroyed, so no current binding
        // is left pointing at it.
        if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
            eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
    }
}

// The stored untyped pointers are cast back to their EGL types here, which keeps the EGL headers
// out of this class's header.
std::unique_ptr<QOpenGLContext> SurfacelessContext::Adopt() const {
    return std::unique_ptr<QOpenGLContext>(QNativeInterface::QEGLContext::fromNative(
        static_cast<EGLContext>(context_), static_cast<EGLDisplay>(display_)));
}

} // namespace morvane::detail
