#include "device/internal/GLContextHolder.h"

#include <QOpenGLVersionFunctionsFactory>

namespace morvane::detail {

GLContextHolder::GLContextHolder(std::unique_ptr<QOpenGLContext> context, QSurface* surface,
                                 std::unique_ptr<QOffscreenSurface> offscreen, QWindow* window)
    : context_(std::move(context)), offscreen_(std::move(offscreen)), surface_(surface), window_(window),
      watchesWindow_(window != nullptr) {
    functions_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context_.get());
}

GLContextHolder::~GLContextHolder() {
    // Deleting the context frees every GL object made in it; make it current first so that drivers that
    // defer the release see a consistent state.
    if (context_ && surface_ && SurfaceAlive())
        context_->makeCurrent(surface_);
    if (context_)
        context_->doneCurrent();
}

bool GLContextHolder::MakeCurrent() {
    if (!SurfaceAlive())
        return false;
    if (QOpenGLContext::currentContext() == context_.get() && context_->surface() == surface_)
        return true;
    if (!context_->makeCurrent(surface_))
        return false;
    if (!initialized_)
        initialized_ = functions_ && functions_->initializeOpenGLFunctions();
    return initialized_;
}

} // namespace morvane::detail
