#include "platform/corelibrarypath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vesk {

QString coreLibraryPathFor(const QString &executableDir) {
    return QDir::cleanPath(executableDir + QStringLiteral("/../lib/libcore.so"));
}

QString coreLibraryPath() {
    // Resolved, so a symlinked launcher still finds the library of the real build.
    static const QString path = coreLibraryPathFor(QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    return path;
}

} // namespace vesk
