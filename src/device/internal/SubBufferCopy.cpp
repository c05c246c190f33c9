#include "device/internal/SubBufferCopy.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopenglcontext_platform.h>

#include <cstring>

namespace morvane::detail {

std::unique_ptr<SubBufferCopy> SubBufferCopy::For(QOpenGLContext& context) {
#if QT_CONFIG(xcb) && QT_CONFIG(xcb_glx_plugin)
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !context.nativeInterface<QNativeInterface::QGLXContext>())
        return nullptr;
    // GLX hands out an entry point for any name; only the extension string says whether it works.
    using QueryExtensions = const char* (*)(void* display, int screen);
    const auto query = reinterpret_cast<QueryExtensions>(context.getProcAddress("glXQueryExtensionsString"));
    const auto copy = reinterpret_cast<CopyFunction>(context.getProcAddress("glXCopySubBufferMESA"));
    if (!query || !copy)
        return nullptr;
    const char* extensions = query(x11->display(), 0);
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer"))
        return nullptr;
    return std::unique_ptr<SubBufferCopy>(new SubBufferCopy(x11->display(), copy));
#else
    (void)context;
    return nullptr;
#endif
}

void SubBufferCopy::Copy(QWindow& window, const QRect& rectangle) const {
    // A GLX context on xcb draws straight into the X window: the window is the drawable.
    copy_(display_, static_cast<unsigned long>(window.winId()), rectangle.x(), rectangle.y(),
          rectangle.width(), rectangle.height());
}

} // namespace morvane::detail
