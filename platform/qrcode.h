#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

#include <optional>

namespace vesk {

// How much of a QR code may be damaged and still read: about 7, 15, 25 and
// 30 per cent. Each step up costs capacity.
enum class QrErrorCorrection { Low, Medium, Quartile, High };

// A QR code symbol: a square matrix of dark and light modules, without the
// quiet zone around it.
class QrCode {
public:
    // The code of the UTF-8 bytes of a text, in the smallest version that
    // holds them at that level. None for an empty text and for a text too long
    // for the largest version (about 2,900 bytes at the low level).
    static std::optional<QrCode> encode(const QString &text, QrErrorCorrection level = QrErrorCorrection::Low);

    int size() const { return m_size; } // modules per side
    bool isDark(int x, int y) const;    // false outside the matrix

    // The symbol drawn gapless with square modules: scale pixels per module and
    // a light border of quietZone modules on every side (4 is the standard's
    // minimum for scanners). A scale below 1 counts as 1, a negative border as 0.
    QImage toImage(int scale, int quietZone = 4, QColor dark = Qt::black, QColor light = Qt::white) const;

private:
    QrCode(int size, QVector<bool> modules) : m_size(size), m_modules(std::move(modules)) {}

    int m_size = 0;
    QVector<bool> m_modules; // row by row
};

} // namespace vesk
