#pragma once
#include <QHash>
#include <QString>

namespace vesk::test {

// The installed Material Icons font's own list of its glyphs, name to code
// point, as its package ships it; empty when the package is not installed.
QHash<QString, int> iconFontCodePoints();
// The text that draws the font's glyph of that name; empty for an unknown name.
QString iconFontGlyph(const QString &name);

} // namespace vesk::test
