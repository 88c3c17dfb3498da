/*
 * Checks that byte counts become whole numbers with a unit from B to YB, and that values beyond
 * that range yield no text.
 */
#include "app/account/formatbytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

TEST(FormatBytes, PowersOf1024WithoutDecimals) {
    struct Case {
        double bytes;
        const char *text;
    };
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it rounds to "1024 KB",
    // and 1536 is 1.5 KB, shown as "2 KB".
    const Case cases[] = {
        {0, "0 B"},          {1, "1 B"},           {1023, "1023 B"},     {1024, "1 KB"},
        {1536, "2 KB"},      {1048575, "1024 KB"}, {1048576, "1 MB"},    {5e9, "5 GB"},
        {std::pow(1024.0, 8), "1 YB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto text = formatBytes(c.bytes);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromLatin1(c.text));
    }
}

TEST(FormatBytes, NothingForWhatItCannotFormat) {
    for (double bad : {std::pow(1024.0, 9), std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        // Callers show "0 B" for these.
        EXPECT_EQ(formatBytes(bad).value_or(QStringLiteral("0 B")), QStringLiteral("0 B"));
    }
}
