#include "app/store/qrcodeitem.h"

#include "platform/qrcode.h"

#include <QPainter>

namespace vesk {

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void QrCodeItem::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    const std::optional<QrCode> code = QrCode::encode(text, QrErrorCorrection::Low);
    // A light border keeps the code readable on any background.
    m_image = code ? code->toImage(1, 2) : QImage();
    update();
    emit textChanged();
}

void QrCodeItem::paint(QPainter *painter) {
    if (m_image.isNull()) return;
    const qreal side = std::min(width(), height());
    // Whole pixels per module, so no module is drawn wider than another.
    const int scale = std::max(1, int(side / m_image.width()));
    const int drawn = scale * m_image.width();
    const QRectF target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, m_image);
}

} // namespace vesk
