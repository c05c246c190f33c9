#include "export/HeadlessPlatform.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace morvane {

void ChooseHeadlessPlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", "eglfs");
    qputenv("QT_QPA_EGLFS_INTEGRATION", "none");
    qputenv("QT_QPA_EGLFS_FB", "/dev/null");
    qputenv("EGL_PLATFORM", "surfaceless");
    // Nothing is ever shown, so nothing is read from keyboards, mice or touch screens either.
    qputenv("QT_QPA_EGLFS_DISABLE_INPUT", "1");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (message.startsWith(QLatin1String("eglconvenience:")))
            return;
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

} // namespace morvane
