#include "app/content/homenotice.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// The home notice over the root's configuration and dialogs, shown the way the
// home screen shows it: once on arrival and again on every return to the
// foreground.
TEST(HomeNotice, AnOpenNoticeIsNotShownAgain) {
    TestRoot world;
    world->config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"home_popup", "Maintenance tonight"}}}}}});
    const HomeNoticeDeps deps{world->config, world->secure, world->dialogs, world->urls, world->l10n};
    auto arrival = showHomeNotice(deps, &world->homeNotice);
    ASSERT_EQ(world->dialogs.openIds().size(), 1);
    auto foreground = showHomeNotice(deps, &world->homeNotice); // the window came back while it is open
    EXPECT_EQ(world->dialogs.openIds().size(), 1);
    EXPECT_TRUE(world->homeNotice.showing());

    world->dialogs.close(world->dialogs.openIds().first(), true);
    runTask(std::move(arrival));
    runTask(std::move(foreground));
    EXPECT_FALSE(world->homeNotice.showing());
    // Closed, it shows again on the next return (the do-not-show-again box was left off).
    auto later = showHomeNotice(deps, &world->homeNotice);
    EXPECT_EQ(world->dialogs.openIds().size(), 1);
    world->dialogs.close(world->dialogs.openIds().first(), true);
    runTask(std::move(later));
}
