/*
 * Picks the working folder when the named file lies directly in it, otherwise the media subfolder
 * beside the executable, and always returns the path ending in a slash.
 */
#include "device/MediaDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace morvane {

namespace {

std::string WithTrailingSlash(QString folder) {
    if (!folder.endsWith('/'))
        folder += '/';
    return folder.toStdString();
}

} // namespace

std::string ApplicationFolder() {
    return QCoreApplication::applicationDirPath().toStdString();
}

// The media-only flag goes unnamed and unused.
std::string FindMediaFolder(const std::string& fileName, bool) {
    const QDir current = QDir::current();
    if (QFileInfo(current.filePath(QString::fromStdString(fileName))).isFile())
        return WithTrailingSlash(current.absolutePath());
    return WithTrailingSlash(QString::fromStdString(ApplicationFolder()) + "/media");
}

} // namespace morvane
