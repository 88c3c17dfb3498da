#include "app/connection/connectring.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace vesk {

ConnectRing::ConnectRing(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ConnectRing::setColor(const QColor &c) {
    if (c == m_color) return;
    m_color = c;
    emit changed();
    update();
}

void ConnectRing::setStrokeWidth(qreal w) {
    if (w == m_stroke) return;
    m_stroke = w;
    emit changed();
    update();
}

void ConnectRing::setAngle(qreal a) {
    if (a == m_angle) return;
    m_angle = a;
    emit changed();
    update();
}

void ConnectRing::setDashCount(int n) {
    if (n == m_dashes) return;
    m_dashes = n;
    emit changed();
    update();
}

qreal ConnectRing::dashStart(int i, int n, qreal angle) { return 2 * std::numbers::pi * i / n + angle; }

qreal ConnectRing::dashSweep(int n) { return std::numbers::pi / n - n / 100.0; }

void ConnectRing::paint(QPainter *painter) {
    if (m_dashes <= 0) return;
    // The item reaches half a stroke beyond the ring's box on every side (a
    // painted item clips to its bounds), so the circle keeps the box's radius
    // and the stroke drawn across it is not cut off.
    const qreal r = (std::min(width(), height()) - m_stroke) / 2;
    const QPointF centre(width() / 2, height() / 2);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // QPainter counts angles in 1/16 degree, counter-clockwise; the ring's
    // angles run clockwise on screen.
    constexpr qreal toSixteenths = 180.0 / std::numbers::pi * 16.0;
    const qreal sweep = dashSweep(m_dashes);
    for (int i = 0; i < m_dashes; ++i) {
        const qreal start = dashStart(i, m_dashes, m_angle);
        painter->drawArc(circle, int(std::lround(-start * toSixteenths)), int(std::lround(-sweep * toSixteenths)));
    }
}

} // namespace vesk
