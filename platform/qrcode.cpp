#include "platform/qrcode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace vesk {

namespace {

QRecLevel levelOf(QrErrorCorrection level) {
    switch (level) {
    case QrErrorCorrection::Low: return QR_ECLEVEL_L;
    case QrErrorCorrection::Medium: return QR_ECLEVEL_M;
    case QrErrorCorrection::Quartile: return QR_ECLEVEL_Q;
    case QrErrorCorrection::High: return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

} // namespace

std::optional<QrCode> QrCode::encode(const QString &text, QrErrorCorrection level) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return std::nullopt;
    // Byte mode for the whole text: the bytes a scanner reads back are exactly
    // the UTF-8 of the text, NUL characters included. Version 0 asks for the
    // smallest version that holds them.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, levelOf(level)),
        &QRcode_free);
    if (!code) return std::nullopt;
    const int size = code->width;
    QVector<bool> modules(qsizetype(size) * size);
    // Bit 0 of each byte is the module's colour; the other bits describe its role.
    for (qsizetype i = 0; i < modules.size(); ++i) modules[i] = (code->data[i] & 1) != 0;
    return QrCode(size, std::move(modules));
}

bool QrCode::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_size || y >= m_size) return false;
    return m_modules[qsizetype(y) * m_size + x];
}

QImage QrCode::toImage(int scale, int quietZone, QColor dark, QColor light) const {
    scale = std::max(scale, 1);
    quietZone = std::max(quietZone, 0);
    const int side = (m_size + 2 * quietZone) * scale;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(light);
    QPainter painter(&image);
    // Whole-pixel rectangles without antialiasing, so neighbouring modules meet
    // without seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_size; ++y)
        for (int x = 0; x < m_size; ++x)
            if (isDark(x, y)) painter.fillRect((x + quietZone) * scale, (y + quietZone) * scale, scale, scale, dark);
    return image;
}

} // namespace vesk
