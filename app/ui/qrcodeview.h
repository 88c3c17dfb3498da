#pragma once
#include "platform/qrcode.h"

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesk {

// A text drawn as a QR code: dark modules on white inside the standard quiet
// zone, scaled by whole pixels to the largest square the item holds and
// centred in it. When the text has no code (empty, or too long) nothing is
// drawn and valid is false, so the view can show the text instead.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)
public:
    explicit QrCodeView(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool valid() const { return m_code.has_value(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    std::optional<QrCode> m_code;
};

} // namespace vesk
