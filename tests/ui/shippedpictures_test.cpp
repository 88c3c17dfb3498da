// The pictures the screens name by path are in the application's resources,
// decode, and are drawn (not blank) in their colour: the brand's, or the
// error red for the failure picture.
#include "app/foundation/brandassets.h"
#include "app/ui/theme.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The share of opaque pixels close to the colour.
double shareOf(const QImage &image, QColor colour) {
    int opaque = 0;
    int close = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250) continue;
            ++opaque;
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 24)
                ++close;
        }
    return opaque ? double(close) / opaque : 0.0;
}

TEST(ShippedPictures, EveryNamedPictureIsThereAndDrawnInItsColour) {
    const QColor brand = QColor::fromRgba(Theme::kBrand);
    const struct {
        const char *path;
        QColor colour;
    } pictures[] = {
        {"assets/images/icons/connection.png", brand},
        {"assets/images/icons/connection_global.png", brand},
        {"assets/images/icons/error.png", QColor(0xF4, 0x43, 0x36)},
        {"assets/images/icons/vip_badge.png", brand},
        {"assets/images/icons/regular_badge.png", brand},
        {"assets/images/icons/card.png", brand},
        {"assets/images/icons/usdt.png", brand},
        {"assets/images/icons/alipay.png", brand},
        {"assets/images/icon.png", brand},
        {"assets/images/loading.png", brand},
        {"assets/images/alias/marvet/logo.png", brand},
        {"assets/images/alias/marvet/icon.png", brand},
        {"assets/images/alias/marvet/brand.png", brand},
        {"assets/images/alias/marvet/app_icon.png", brand},
        {"assets/images/alias/marvet/app_icon_check.png", brand},
        {"assets/images/alias/marvet/flag.png", brand},
    };
    for (const auto &p : pictures) {
        const QString path = QString::fromLatin1(p.path);
        SCOPED_TRACE(p.path);
        ASSERT_TRUE(assetExists(path));
        const QImage image(QStringLiteral(":/") + path);
        ASSERT_FALSE(image.isNull());
        // Most of what is drawn is the picture's colour; the rest is ink,
        // a badge or the edges' blending.
        EXPECT_GT(shareOf(image, p.colour), 0.4);
    }
}

} // namespace
