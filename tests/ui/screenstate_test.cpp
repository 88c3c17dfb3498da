/*
 * Covers the small pieces of logic behind the screens: typed readers for configuration values, the
 * flags that tell a scroll hint whether content lies beyond an edge, and the shrinking of a
 * loading button. Each reader takes a key and a fallback written as text, and the fallback goes
 * through the same conversion to the reader's type.
 */
#include "app/backend/remoteconfig.h"
#include "app/ui/screenstate.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vesk;

// Read from the backend's configuration as the root's remote configuration
// applies it.
TEST(ScreenState, ConfigurationValuesReadAtCreation) {
    vesk::test::TestRoot world;
    RemoteConfig &config = world->config;
    EXPECT_EQ(readConfigNumber(config, "menu_font_scale", "1"), 1.0);
    EXPECT_EQ(readConfigNumber(config, "menu_vertical_padding", "6"), 6.0);
    EXPECT_EQ(readConfigWholeNumber(config, "max_extra_devices", "20"), 20);
    EXPECT_TRUE(readConfigSwitch(config, "no_iap_show_plan", "on"));
    EXPECT_EQ(readConfigCountryList(config, "phone_countries", {"CN"}), QStringList{"CN"});
    // Each value is awkward in its own way. "-2" is a number but is raised to 0, "wide" and "x"
    // are not numbers and give the fallbacks 6 and 20, and "OFF" is understood in capitals.
    const QVariantMap kv{{"menu_font_scale", "-2"}, {"menu_vertical_padding", "wide"}, {"max_extra_devices", "x"},
                         {"no_iap_show_plan", "OFF"}, {"phone_countries", "cn| us"}};
    config.apply({{"const", QVariantMap{{"kv", kv}}}});
    EXPECT_EQ(readConfigNumber(config, "menu_font_scale", "1"), 0.0);
    EXPECT_EQ(readConfigNumber(config, "menu_vertical_padding", "6"), 6.0);
    EXPECT_EQ(readConfigWholeNumber(config, "max_extra_devices", "20"), 20);
    EXPECT_FALSE(readConfigSwitch(config, "no_iap_show_plan", "on"));
    // The list is split at "|" and put in capitals, but the entries are not trimmed, so the space
    // before "us" stays.
    EXPECT_EQ(readConfigCountryList(config, "phone_countries", {"CN"}), (QStringList{"CN", " US"}));
}

TEST(ScreenState, HintScrollFlagsAndLoadingButton) {
    HintScrollState s;
    QSignalSpy changed(&s, &HintScrollState::changed);
    EXPECT_TRUE(s.atTop() && s.atBottom());
    s.update(0, 0, 0); // content fits: no hint, no rebuild
    EXPECT_EQ(changed.size(), 0);
    s.update(0, 0, 300);
    EXPECT_TRUE(s.atTop());
    EXPECT_FALSE(s.atBottom());
    s.update(150, 0, 300);
    EXPECT_FALSE(s.atTop() || s.atBottom());
    s.update(300, 0, 300);
    EXPECT_TRUE(s.atBottom());
    // One signal for each update that altered a flag: bottom cleared, top cleared, bottom set. The
    // first update altered nothing and sent none.
    EXPECT_EQ(changed.size(), 3);

    // The width falls evenly from 400 to 50 until t is 0.15, then stays there: at 0.075 it is 400
    // - 350 / 2 = 225. The label goes while the button is still shrinking, between widths 96.67
    // and 73.33.
    struct Case {
        double t, width;
        bool label;
    } cases[] = {{0, 400, true}, {0.075, 225, true}, {0.13, 96.67, true}, {0.14, 73.33, false}, {0.15, 50, false}, {1, 50, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(loadingButtonWidth(c.t), c.width, 0.01);
        EXPECT_EQ(loadingButtonShowsLabel(c.t), c.label);
    }
}
