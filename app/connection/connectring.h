#pragma once
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vesk {

// The ring of dashes around the connect button. The view turns it by
// animating angle; this item only paints.
class ConnectRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectRingPainter)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY changed)
    Q_PROPERTY(int dashCount READ dashCount WRITE setDashCount NOTIFY changed)
public:
    explicit ConnectRing(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal strokeWidth() const { return m_stroke; }
    void setStrokeWidth(qreal w);
    qreal angle() const { return m_angle; }
    void setAngle(qreal a);
    int dashCount() const { return m_dashes; }
    void setDashCount(int n);

    void paint(QPainter *painter) override;

    // Start and sweep of dash i in radians: starts evenly spaced from the
    // angle, each sweeping pi/n - n/100 (negative for many dashes).
    static qreal dashStart(int i, int n, qreal angle);
    static qreal dashSweep(int n);

Q_SIGNALS:
    void changed();

private:
    QColor m_color = Qt::red;
    qreal m_stroke = 6;
    qreal m_angle = 0;
    int m_dashes = 12;
};

} // namespace vesk
