#pragma once
// One OpenGL context together with the surface it draws on. A device owns exactly one; losing the device
// destroys it, and resetting makes a new one. Resources remember which holder their GL names belong to.

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>

#include <memory>

namespace morvane::detail {

class GLContextHolder {
public:
    GLContextHolder(std::unique_ptr<QOpenGLContext> context, QSurface* surface,
                    std::unique_ptr<QOffscreenSurface> offscreen);
    ~GLContextHolder();
    GLContextHolder(const GLContextHolder&) = delete;
    GLContextHolder& operator=(const GLContextHolder&) = delete;

    bool MakeCurrent();
    QOpenGLFunctions_3_3_Core& gl() { return *functions_; }
    QOpenGLContext& context() { return *context_; }
    QSurface* surface() const { return surface_; }

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    QSurface* surface_ = nullptr;
    QOpenGLFunctions_3_3_Core* functions_ = nullptr;
    bool initialized_ = false;
};

} // namespace morvane::detail
