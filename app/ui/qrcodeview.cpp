#include "app/ui/qrcodeview.h"

#include <QPainter>

namespace vesk {

namespace {
// The standard's minimum light border, in modules, that scanners need.
constexpr int kQuietZone = 4;
} // namespace

QrCodeView::QrCodeView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void QrCodeView::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    m_code = QrCode::encode(text);
    emit textChanged();
    update();
}

void QrCodeView::paint(QPainter *painter) {
    if (!m_code) return;
    const int modules = m_code->size() + 2 * kQuietZone;
    const int side = int(std::min(width(), height()));
    // Whole pixels per module keep the modules square and the code readable;
    // an item too small for one pixel each still draws at one.
    const int scale = std::max(1, side / modules);
    const QImage image = m_code->toImage(scale, kQuietZone);
    painter->drawImage(QPointF((width() - image.width()) / 2.0, (height() - image.height()) / 2.0), image);
}

} // namespace vesk
