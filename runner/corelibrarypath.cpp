/*
 * Derives the core library's path textually: "/opt/app/bin" gives "/opt/app/lib/libcore.so",
 * whether or not the file exists.
 */
#include "runner/corelibrarypath.h"

#include <QCoreApplication>
#include <QDir>

namespace vesk {

QString coreLibraryPathFor(const QString &executableDir) {
    return QDir::cleanPath(executableDir + QStringLiteral("/../lib/libcore.so"));
}

QString coreLibraryPath() { return coreLibraryPathFor(QCoreApplication::applicationDirPath()); }

} // namespace vesk
