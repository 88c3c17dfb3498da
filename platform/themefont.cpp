#include "platform/themefont.h"

#include <QFontDatabase>

namespace vesk {

ThemeFont chooseThemeFont(const QString &wanted) {
    if (!wanted.isEmpty() && QFontDatabase::hasFamily(wanted)) return {wanted, false};
    return {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), true};
}

} // namespace vesk
