#pragma once
// An OpenGL context made straight from EGL on Mesa's surfaceless platform, for drawing without any display
// server. Qt's EGL platform only makes contexts for window configurations, which the surfaceless platform
// has none of; it does adopt a context made elsewhere, and draws with it into a pbuffer-backed offscreen
// surface. The EGL context outlives the Qt context that adopts it, and is destroyed with this holder.

#include <QString>

#include <memory>

class QOpenGLContext;

namespace morvane::detail {

class SurfacelessContext {
public:
    ~SurfacelessContext();
    SurfacelessContext(const SurfacelessContext&) = delete;
    SurfacelessContext& operator=(const SurfacelessContext&) = delete;

    // Null with the reason in error when EGL cannot give an OpenGL 3.3 core context.
    static std::unique_ptr<SurfacelessContext> Create(QString& error);
    // A new Qt context adopting the EGL one (each device creation asks for one).
    std::unique_ptr<QOpenGLContext> Adopt() const;

private:
    SurfacelessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// True when the application runs on Qt's EGL platform (no window system): contexts must be adopted.
bool NeedsSurfacelessContext();

} // namespace morvane::detail
