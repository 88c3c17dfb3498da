#include "app/ui/theme.h"

#include "app/foundation/logsink.h"
#include "platform/themefont.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

namespace vesk {

namespace {
// c + round(c' x d) with d = (500 - shade) / 1000, in integers: the shade
// rule's halves (255 x 0.1 = 25.5 for shade 400) are exact here, where a
// double 0.5 - 0.4 falls just below 0.1 and rounds them down.
int shadeChannel(int c, int shade) {
    const int perMille = 500 - shade;
    const int base = perMille >= 0 ? 255 - c : c;
    const int scaled = base * perMille; // the channel change in thousandths
    // Rounding halves away from zero.
    const int change = scaled >= 0 ? (scaled + 500) / 1000 : -((-scaled + 500) / 1000);
    return c + change;
}
} // namespace

QMap<int, QColor> buildBrandSwatch(QRgb brand) {
    const int r = qRed(brand), g = qGreen(brand), b = qBlue(brand);
    QMap<int, QColor> out;
    for (int shade : {50, 100, 200, 300, 400, 500, 600, 700, 800, 900})
        out.insert(shade, QColor(shadeChannel(r, shade), shadeChannel(g, shade), shadeChannel(b, shade), 0xFF));
    return out;
}

QVariantMap Theme::swatch() const {
    QVariantMap out;
    const auto shades = buildBrandSwatch(kBrand);
    for (auto it = shades.begin(); it != shades.end(); ++it) out.insert(QString::number(it.key()), it.value());
    return out;
}

void Theme::applyFont() {
    if (m_fontApplied) return;
    m_fontApplied = true;
    const ThemeFont font = chooseThemeFont(QString::fromLatin1(kFontFamily));
    preferIconFontFile();
    if (font.fellBack)
        logMessage(QStringLiteral("Font %1 is not installed (fonts-lato): texts use %2").arg(QString::fromLatin1(kFontFamily), font.family));
    // Texts and controls take the application font unless a view sets another.
    QFont appFont = QGuiApplication::font();
    appFont.setFamily(font.family);
    QGuiApplication::setFont(appFont);
    if (font.family != m_fontFamily) {
        m_fontFamily = font.family;
        emit fontFamilyChanged();
    }
}

} // namespace vesk
