#pragma once
#include "app/foundation/viewservices.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace vesk {

// Shades 50..900 of a brand colour, lighter above 500 and darker below.
QMap<int, QColor> buildBrandSwatch(QRgb brand);

// Theme constants for the views.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor primary READ brand CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(QVariantMap swatch READ swatch CONSTANT)
    Q_PROPERTY(int buttonHeight READ buttonHeight CONSTANT)
    Q_PROPERTY(int animationMs READ animationMs CONSTANT)
public:
    // The one the composition root bound to the asking engine.
    static Theme *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<Theme>(engine); }
    static constexpr QRgb kBrand = 0xFFF8B500;
    static constexpr auto kFontFamily = "Lato";
    // No default: the views' Theme is the one the composition root binds.
    explicit Theme(QObject *parent) : QObject(parent) {}
    QColor brand() const { return QColor::fromRgba(kBrand); }
    QColor onPrimary() const { return QColor::fromRgba(0xFF000000); }
    QColor text() const { return QColor::fromRgba(0xFF000000); }
    // The family the application's texts are set in: Lato once applyFont
    // found it, the system's sans when it did not.
    QString fontFamily() const { return m_fontFamily; }
    // Sets the application font to the theme's family before views load;
    // without that family installed, the system's sans stands in and the
    // fallback is logged. Once per process; needs a QGuiApplication.
    void applyFont();
    QVariantMap swatch() const;
    int buttonHeight() const { return 50; }
    int animationMs() const { return 200; }

Q_SIGNALS:
    void fontFamilyChanged();

private:
    QString m_fontFamily = QString::fromLatin1(kFontFamily);
    bool m_fontApplied = false;
};

} // namespace vesk
