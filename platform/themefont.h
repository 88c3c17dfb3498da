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

// Where Debian's fonts-material-design-icons-iconfont puts the icon family
// ("Material Icons") as TrueType.
inline constexpr auto kIconFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Makes the icon family open from its TrueType file. The package installs the
// family as WOFF and WOFF2 too, and the font database keeps the last file it
// lists, a WOFF2 one, which FreeType unpacks (Brotli, then a rebuilt glyph
// table) the first time the family is drawn: about 8 ms on the window's thread
// before the first frame, against under one for the TrueType file. Same glyphs
// either way. False, and nothing changed, when the file cannot be registered.
// Needs a QGuiApplication.
bool preferIconFontFile(const QString &path = QString::fromLatin1(kIconFontFile));

} // namespace vesk
