// Draws the project's own pictures into assets/images: the brand's mark
// (logo, icons, status-bar icons, banner), the loading dots, the connection
// pictures of home, the plan badges, the payment method icons, the error icon
// and the brand flag. Built and run by scripts/draw-images; the PNGs it writes are
// committed, so building the client never needs this program.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kBrand(0xF8, 0xB5, 0x00);
const QColor kInk(0x22, 0x22, 0x22);
const QColor kError(0xF4, 0x43, 0x36);

bool draw(const QString &folder, const QString &name, QSize size, const std::function<void(QPainter &)> &paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
    }
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "draw-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

QPen roundPen(const QColor &colour, qreal width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Home, tunnel not in global mode: a power sign.
void connection(QPainter &p) {
    p.setPen(roundPen(kBrand, 16));
    const QRectF ring(30, 34, 124, 124);
    p.drawArc(ring, 120 * 16, 300 * 16); // open at the top, around the bar
    p.drawLine(QPointF(92, 22), QPointF(92, 92));
}

// Home in global mode: a globe.
void connectionGlobal(QPainter &p) {
    p.setPen(roundPen(kBrand, 12));
    const QPointF c(92, 92);
    p.drawEllipse(c, 74, 74);
    p.drawEllipse(c, 34, 74);
    p.drawLine(QPointF(92, 18), QPointF(92, 166));
    p.drawLine(QPointF(18, 92), QPointF(166, 92));
    p.drawLine(QPointF(30, 56), QPointF(154, 56));
    p.drawLine(QPointF(30, 128), QPointF(154, 128));
}

// The VIP plan: a crown on the brand colour.
void vipBadge(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawEllipse(QRectF(0, 0, 56, 56));
    p.setBrush(kInk);
    p.setPen(roundPen(kInk, 2));
    const QPolygonF crown{{14, 21}, {21, 28}, {28, 16}, {35, 28}, {42, 21}, {40, 38}, {16, 38}};
    p.drawPolygon(crown);
}

// The regular plan: a star in a ring.
void regularBadge(QPainter &p) {
    p.setPen(QPen(kBrand, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3.5, 3.5, 49, 49));
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 7.5 : 17.0;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(28 + r * std::cos(a), 29 + r * std::sin(a));
    }
    p.setPen(roundPen(kBrand, 1.5));
    p.setBrush(kBrand);
    p.drawPolygon(star);
}

// Card payments: a card with its stripe and number.
void card(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawRoundedRect(QRectF(2, 2, 72, 48), 7, 7);
    p.setBrush(kInk);
    p.drawRect(QRectF(2, 11, 72, 9));
    p.drawRoundedRect(QRectF(10, 30, 14, 10), 2, 2);
    p.setBrush(QColor(0x22, 0x22, 0x22, 0x99));
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(32 + i * 13, 36, 10, 4), 2, 2);
}

// Stablecoin payments: a coin with a double-barred T.
void usdt(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawEllipse(QRectF(2, 2, 72, 72));
    p.setPen(roundPen(kInk, 7));
    p.drawLine(QPointF(24, 24), QPointF(52, 24));
    p.drawLine(QPointF(38, 24), QPointF(38, 56));
    p.setPen(roundPen(kInk, 5));
    p.drawLine(QPointF(27, 38), QPointF(49, 34));
}

// Wallet payments: a wallet with its flap and clasp.
void wallet(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawRoundedRect(QRectF(4, 14, 68, 50), 8, 8);
    p.setBrush(QColor(0xC9, 0x93, 0x00));
    QPainterPath flap;
    flap.moveTo(10, 16);
    flap.lineTo(52, 4);
    flap.lineTo(58, 16);
    flap.closeSubpath();
    p.drawPath(flap);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(46, 30, 26, 18), 5, 5);
    p.setBrush(kBrand);
    p.drawEllipse(QPointF(56, 39), 4, 4);
}

// Failures: an exclamation mark in a ring; dialogs tint it red.
void error(QPainter &p) {
    p.setPen(QPen(kError, 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(8, 8, 80, 80));
    p.setPen(roundPen(kError, 10));
    p.drawLine(QPointF(48, 26), QPointF(48, 54));
    p.setPen(Qt::NoPen);
    p.setBrush(kError);
    p.drawEllipse(QPointF(48, 70), 6, 6);
}

// The brand's mark: a V on the brand colour, filling a square of the size.
void mark(QPainter &p, qreal size) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setPen(roundPen(kInk, size * 0.14));
    p.drawPolyline(QPolygonF{{size * 0.31, size * 0.28}, {size * 0.5, size * 0.72}, {size * 0.69, size * 0.28}});
}

// The status-bar icon while the tunnel is up: the mark with a check badge.
void markConnected(QPainter &p) {
    mark(p, 64);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0xB8, 0x5C));
    p.drawEllipse(QPointF(50, 50), 13, 13);
    p.setPen(roundPen(Qt::white, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{44, 50}, {48.5, 54.5}, {56, 46}});
}

// The brand banner: the V on a brand-coloured strip.
void brandBanner(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBrand);
    p.drawRoundedRect(QRectF(0, 0, 192, 48), 8, 8);
    p.setPen(roundPen(kInk, 7));
    p.drawPolyline(QPolygonF{{86, 14}, {96, 34}, {106, 14}});
}

// The start screen's busy picture: three dots fading out in the brand colour.
void loadingDots(QPainter &p) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QColor dot = kBrand;
        dot.setAlphaF(1.0 - i * 0.3);
        p.setBrush(dot);
        p.drawEllipse(QPointF(90 + i * 30, 30), 9, 9);
    }
}

// The brand's stand-in for a region without a flag of its own.
void brandFlag(QPainter &p) {
    p.fillRect(QRectF(0, 0, 160, 120), kBrand);
    p.setPen(roundPen(kInk, 22));
    p.drawPolyline(QPolygonF{{54, 30}, {80, 90}, {106, 30}});
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawimages <assets/images folder>\n");
        return 2;
    }
    const QString images = QString::fromLocal8Bit(argv[1]);
    const QString icons = images + QStringLiteral("/icons");
    const QString brand = images + QStringLiteral("/alias/marvet");
    const auto markOf = [](qreal size) { return [size](QPainter &p) { mark(p, size); }; };
    bool ok = true;
    ok &= draw(images, QStringLiteral("icon.png"), {64, 64}, markOf(64));
    ok &= draw(images, QStringLiteral("loading.png"), {240, 60}, loadingDots);
    ok &= draw(brand, QStringLiteral("logo.png"), {128, 128}, markOf(128));
    ok &= draw(brand, QStringLiteral("icon.png"), {64, 64}, markOf(64));
    ok &= draw(brand, QStringLiteral("app_icon.png"), {64, 64}, markOf(64));
    ok &= draw(brand, QStringLiteral("app_icon_check.png"), {64, 64}, markConnected);
    ok &= draw(brand, QStringLiteral("brand.png"), {192, 48}, brandBanner);
    ok &= draw(icons, QStringLiteral("connection.png"), {184, 184}, connection);
    ok &= draw(icons, QStringLiteral("connection_global.png"), {184, 184}, connectionGlobal);
    ok &= draw(icons, QStringLiteral("vip_badge.png"), {56, 56}, vipBadge);
    ok &= draw(icons, QStringLiteral("regular_badge.png"), {56, 56}, regularBadge);
    ok &= draw(icons, QStringLiteral("card.png"), {76, 52}, card);
    ok &= draw(icons, QStringLiteral("usdt.png"), {76, 76}, usdt);
    ok &= draw(icons, QStringLiteral("alipay.png"), {76, 68}, wallet);
    ok &= draw(icons, QStringLiteral("error.png"), {96, 96}, error);
    ok &= draw(brand, QStringLiteral("flag.png"), {160, 120}, brandFlag);
    return ok ? 0 : 1;
}
