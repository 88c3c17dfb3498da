#pragma once
#include <QString>

namespace vesk {

// The font family the theme sets, and whether the one it wants was missing.
struct ThemeFont {
    QString family;
    bool fellBack = false; // the wanted family is not installed: family is the system's sans
};

// The wanted family ("Lato", from Debian's fonts-lato) when the font database
// has it, else the system's general sans family, so that the caller can log the
// fallback once. Needs a QGuiApplication.
ThemeFont chooseThemeFont(const QString &wanted = QStringLiteral("Lato"));

} // namespace vesk
