/*
 * Checks the ten shades that buildBrandSwatch derives from one colour: 500 is the colour itself,
 * lower shades are mixed towards white and higher ones towards black.
 */
#include "app/ui/theme.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Theme, BrandSwatchShades) {
    const auto swatch = buildBrandSwatch(0xFFF8B500);
    const struct { int shade; QRgb expected; } cases[] = {
        {50, 0xFFFBD673},  {100, 0xFFFBD366}, {200, 0xFFFACB4D}, {300, 0xFFF9C433}, {400, 0xFFF9BC1A},
        {500, 0xFFF8B500}, {600, 0xFFDFA300}, {700, 0xFFC69100}, {800, 0xFFAE7F00}, {900, 0xFF956D00},
    };
    ASSERT_EQ(swatch.size(), 10);
    // Shade 900 keeps 60% of each channel, for example: red goes from 248 to 149 and green from
    // 181 to 109.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shade);
        EXPECT_EQ(swatch.value(c.shade).rgba(), c.expected);
    }
}
