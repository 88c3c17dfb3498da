#include "app/ui/theme.h"

#include "app/foundation/logsink.h"
#include "platform/themefont.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

namespace vesk {

namespace {
int shadeChannel(int c, double d) {
    // std::round rounds halves away from zero, as the shade rule wants.
    if (d >= 0) return c + int(std::round((255 - c) * d));
    return c + int(std::round(c * d));
}
} // namespace

QMap<int, QColor> buildBrandSwatch(QRgb brand) {
    const int r = qRed(brand), g = qGreen(brand), b = qBlue(brand);
    const double shades[] = {0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    QMap<int, QColor> out;
    for (double s : shades) {
        const int key = int(std::round(s * 1000));
        const double d = 0.5 - s;
        out.insert(key, QColor(shadeChannel(r, d), shadeChannel(g, d), shadeChannel(b, d), 0xFF));
    }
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
