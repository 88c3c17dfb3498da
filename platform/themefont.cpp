#include "platform/themefont.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace vesk {

ThemeFont chooseThemeFont(const QString &wanted) {
    if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted)) return {wanted, false};
    return {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), true};
}

bool preferIconFontFile(const QString &path) {
    // An application font registered under a family the system has already
    // replaces the system's file for it.
    return QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0;
}

} // namespace vesk
