#include "platform/qrcode.h"
#include "support/qrscan.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// What a real scanner reads from the drawn symbol.
QByteArray scan(const QImage &image, const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path, "PNG")) return "<unsaved>";
    return vesk::test::scanQrCode(path);
}

} // namespace

TEST(QrCode, ScannerReadsBackWhatWasEncoded) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbar-tools missing: run scripts/setup";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct Case {
        QString text;
        QrErrorCorrection level;
    } cases[] = {
        {QStringLiteral("https://pay.example.com/checkout?oid=A1&amount=1999"), QrErrorCorrection::Low},
        {QStringLiteral("付款 https://例え.jp/?q=ü&x=1"), QrErrorCorrection::Medium},
        {QStringLiteral("backup.example.org"), QrErrorCorrection::High},
        // Long enough for a large version, with the low level the pages use.
        {QStringLiteral("https://ref.example.net/?u=") + QString(1500, QLatin1Char('7')), QrErrorCorrection::Low},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        const std::optional<QrCode> code = QrCode::encode(c.text, c.level);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(scan(code->toImage(4), dir), c.text.toUtf8());
    }
}

TEST(QrCode, EmptyAndOversizedTextsHaveNoCode) {
    EXPECT_FALSE(QrCode::encode(QString()).has_value());
    // 2,953 bytes is the capacity of the largest version at the low level.
    const std::optional<QrCode> largest = QrCode::encode(QString(2953, QLatin1Char('a')));
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->size(), 177);
    EXPECT_FALSE(QrCode::encode(QString(2954, QLatin1Char('a'))).has_value());
    // Counted in UTF-8 bytes: 984 three-byte characters (2,952 bytes) fit, 985 do not.
    EXPECT_TRUE(QrCode::encode(QString(984, QChar(0x4ED8))).has_value());
    EXPECT_FALSE(QrCode::encode(QString(985, QChar(0x4ED8))).has_value());
    // A higher level holds less in the same space.
    const QString text(300, QLatin1Char('b'));
    EXPECT_GT(QrCode::encode(text, QrErrorCorrection::High)->size(), QrCode::encode(text, QrErrorCorrection::Low)->size());
}

TEST(QrCode, ImageIsTheMatrixScaledInsideItsQuietZone) {
    const std::optional<QrCode> code = QrCode::encode(QStringLiteral("vesk"));
    ASSERT_TRUE(code.has_value());
    const int n = code->size();
    EXPECT_EQ(n, 21); // version 1
    // The three finder patterns: dark 7x7 rings with a light ring inside.
    for (const auto &[ox, oy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        EXPECT_TRUE(code->isDark(ox, oy));
        EXPECT_TRUE(code->isDark(ox + 6, oy + 6));
        EXPECT_FALSE(code->isDark(ox + 1, oy + 1));
        EXPECT_TRUE(code->isDark(ox + 3, oy + 3));
    }
    EXPECT_FALSE(code->isDark(-1, 0));
    EXPECT_FALSE(code->isDark(0, n));

    const int scale = 3, quiet = 2;
    const QImage image = code->toImage(scale, quiet, Qt::black, Qt::white);
    ASSERT_EQ(image.width(), (n + 2 * quiet) * scale);
    ASSERT_EQ(image.height(), image.width());
    for (int y = -quiet; y < n + quiet; ++y)
        for (int x = -quiet; x < n + quiet; ++x) {
            const QRgb want = code->isDark(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            // Both corners of each module's square: gapless, no blending.
            const int px = (x + quiet) * scale, py = (y + quiet) * scale;
            ASSERT_EQ(image.pixel(px, py) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
            ASSERT_EQ(image.pixel(px + scale - 1, py + scale - 1) & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(code->toImage(0, -5).width(), n); // scale 1, no border
}
