#pragma once
// One OpenGL context together with the surface it draws on. A device owns exactly one; losing the device
// destroys it, and resetting makes a new one. Resources remember which holder their GL names belong to.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace morvane::detail {

class GLContextHolder {
public:
    // A window surface may be destroyed before the context; the holder then stops using it.
    GLContextHolder(std::unique_ptr<QOpenGLContext> context, QSurface* surface,
                    std::unique_ptr<QOffscreenSurface> offscreen, QWindow* window);
    ~GLContextHolder();
    GLContextHolder(const GLContextHolder&) = delete;
    GLContextHolder& operator=(const GLContextHolder&) = delete;

    bool MakeCurrent();
    QOpenGLFunctions_3_3_Core& gl() { return *functions_; }
    QOpenGLContext& context() { return *context_; }
    QSurface* surface() const { return SurfaceAlive() ? surface_ : nullptr; }
    bool SurfaceAlive() const { return !watchesWindow_ || !window_.isNull(); }

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    QSurface* surface_ = nullptr;
    QPointer<QWindow> window_;
    bool watchesWindow_ = false;
    QOpenGLFunctions_3_3_Core* functions_ = nullptr;
    bool initialized_ = false;
};

} // namespace morvane::detail
