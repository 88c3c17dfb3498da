/*
 * Maps icon names to glyphs using the style sheet of the installed icon font package. The table is
 * read on first use and kept for the process, so if the file cannot be opened, lookups come back
 * empty for the whole run.
 */
#include "support/iconfontnames.h"

#include <QFile>
#include <QRegularExpression>

namespace vesk::test {

QHash<QString, int> iconFontCodePoints() {
    static const QHash<QString, int> names = [] {
        QHash<QString, int> out;
        // The package's style sheet variables: one `"name": hex,` a line.
        QFile f(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
        if (!f.open(QIODevice::ReadOnly)) return out;
        static const QRegularExpression row(QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-f]+),?\\s*$"));
        for (const QByteArray &line : f.readAll().split('\n')) {
            const auto m = row.match(QString::fromUtf8(line));
            // The value is bare hex: a row "close": e5cd, is stored as 0xe5cd, which is 58829.
            if (m.hasMatch()) out.insert(m.captured(1), m.captured(2).toInt(nullptr, 16));
        }
        return out;
    }();
    return names;
}

QString iconFontGlyph(const QString &name) {
    const auto it = iconFontCodePoints().constFind(name);
    if (it == iconFontCodePoints().cend()) return {};
    const char32_t cp = char32_t(it.value());
    // A code point above U+FFFF becomes a surrogate pair, so the string can hold two QChars.
    return QString::fromUcs4(&cp, 1);
}

} // namespace vesk::test
