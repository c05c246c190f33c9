#include "export/PartialFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane {

PartialFile::~PartialFile() {
    if (!committed_ && !temporary_.isEmpty())
        QFile::remove(temporary_);
}

bool PartialFile::Reserve(const QString& finalPath, QString& error) {
    const QFileInfo target(finalPath);
    const QDir folder = target.absoluteDir();
    if (target.fileName().isEmpty()) {
        error = QStringLiteral("%1: no file name was given.").arg(finalPath);
        return false;
    }
    if (!folder.exists()) {
        error = QStringLiteral("%1: the folder %2 does not exist.").arg(finalPath, folder.path());
        return false;
    }
    if (target.isDir()) {
        error = QStringLiteral("%1: this is a folder, not a file name.").arg(finalPath);
        return false;
    }
    // A hidden name that keeps the extension, so that nothing mistakes the unfinished file for a video.
    QTemporaryFile reserved(
        folder.filePath(QStringLiteral(".") + target.completeBaseName() + QStringLiteral(".XXXXXX.part")));
    reserved.setAutoRemove(false);
    if (!reserved.open()) {
        error = QStringLiteral("%1: the folder %2 cannot be written (%3).")
                    .arg(finalPath, folder.path(), reserved.errorString());
        return false;
    }
    final_ = target.absoluteFilePath();
    temporary_ = reserved.fileName();
    return true;
}

bool PartialFile::Commit(QString& error) {
    // The reserved name was created private to its owner; the finished file gets the usual rights.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(QFile::encodeName(temporary_).constData(), 0666 & ~mask);
    // rename() replaces an existing file in one step: the name never points at a half-written file.
    if (std::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(final_).constData()) != 0) {
        error = QStringLiteral("%1: cannot be put in place (%2).")
                    .arg(final_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace morvane
