// Ads on screen: the overlay's wait for an image ad's picture, the dialog's
// countdowns and dismissal, taps, and a screen's banner following the
// account and the language.
#include "app/content/adbannerhost.h"
#include "app/content/adoverlay.h"
#include "app/content/advertisements.h"
#include "adfeed.h"
#include "support/backendtest.h"
#include "support/signedinuser.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Feeds built by adObject are filed straight into the registry, and a region is then shown as an
// overlay through root().ads or as a banner through an AdBannerHost. The outcome is read in three
// places: the slot states on screen, the registry's rotation and visible counts, and the events
// logged to world->sink. Ads have to be filed, and any config applied, before the show, because
// the show picks from what is there at that moment. Steps that depend on a countdown or a launch
// are awaited with waitUntil instead of being checked at once.
class AdViews : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        root().router.setMounted(true); // a window shows the pages
    }
    void file(const QVariantList &feed) { fileFeed(root().adverts, feed); }
    void configure(const QVariantMap &kv) { root().config.apply({{"const", QVariantMap{{"kv", kv}}}}); }
    QList<AdSlotState *> overlays() { return root().ads.open()->all(); }
    // Searches from the newest event back, so a repeated event gives its latest parameters. An
    // event that was never logged gives an empty map, which fails the comparisons below instead of
    // crashing them.
    QVariantMap lastEvent(const QString &name) const {
        for (auto it = world->sink->events.crbegin(); it != world->sink->events.crend(); ++it)
            if (it->name == name) return it->params;
        return {};
    }
    int eventCount(const QString &name) const { return int(world->eventNames().count(name)); }
    const AdRegistry &registry() { return root().adverts.registry(); }
};

// No answer is registered for dead.png, so the wait uses up its two configured looks and the ad is
// given up without being laid over the screen.
TEST_F(AdViews, AnImageThatNeverArrivesIsLookedForAndMovesTheRotationOn) {
    configure({{"ads_cache_attempts", "2"}});
    file({adObject("dead", "connect", {{"field_type", "image"}, {"field_remote_media", "https://img.vesk.test/dead.png"}}),
          adObject("text", "connect")});
    runTask(root().ads.show(QStringLiteral("connect")));
    EXPECT_TRUE(overlays().isEmpty());
    ASSERT_TRUE(root().ads.lastImageWait());
    EXPECT_EQ(root().ads.lastImageWait()->looks, 2);
    // The counter moves from 0 to 1 although nothing was shown. Both ads have the default
    // frequency of 1, so counter 1 chooses "text" on the next ask; without the step the dead ad
    // would be chosen again.
    EXPECT_EQ(registry().rotation(QStringLiteral("connect")), 1);
    // The region must be free again after the failed wait, since a region counted as showing gives
    // no further ad to an unforced pick.
    EXPECT_EQ(registry().visibleCount(QStringLiteral("connect")), 0);
    // The next ask shows the region's next ad.
    runTask(root().ads.show(QStringLiteral("connect")));
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(overlays().first()->title(), QStringLiteral("text"));
    EXPECT_EQ(registry().visibleCount(QStringLiteral("connect")), 1);
}

TEST_F(AdViews, AnImageAdShowsOnceItsPictureIsHeld) {
    const QUrl picture(QStringLiteral("https://img.vesk.test/a.png"));
    // The answer has to be in place before show(), which looks for the picture while it runs.
    world->images->answers.insert(picture, ImageFetchResult{QStringLiteral("/tmp/a.png")});
    file({adObject("pic", "launch", {{"field_type", "image"}, {"field_remote_media", picture.toString()}})});
    runTask(root().ads.show(QStringLiteral("launch")));
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(overlays().first()->content(), AdSlotState::Content::Image);
    EXPECT_TRUE(overlays().first()->imageSource().startsWith(QStringLiteral("image://web/")));
    // The whole map is compared, so an extra or missing parameter fails as well as a wrong one.
    EXPECT_EQ(lastEvent("ad_display"), (QVariantMap{{"region", "launch"}, {"title", "pic"}}));
    // A second ask while it shows lays nothing more over the screen.
    runTask(root().ads.show(QStringLiteral("launch")));
    EXPECT_EQ(overlays().size(), 1);
}

TEST_F(AdViews, AnImageAdWithoutAPictureStaysATextAd) {
    file({adObject("plain", "login", {{"field_type", "image"}})});
    runTask(root().ads.show(QStringLiteral("login")));
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(overlays().first()->content(), AdSlotState::Content::Text);
    // The registry's own item has type "text", so the change belongs to the filed ad and not just
    // to the slot that displays it.
    EXPECT_EQ(registry().ads(QStringLiteral("en"), QStringLiteral("login")).first()->type, QStringLiteral("text"));
}

// Two countdowns are set: one second in which the dialog cannot be closed, and five seconds for it
// to close by itself.
TEST_F(AdViews, ADialogCannotBeDismissedDuringItsDisplayTime) {
    file({adObject("wait", "checkin", {{"field_display_time", "1"}, {"field_auto_dismiss_time", "5"}})});
    runTask(root().ads.show(QStringLiteral("checkin")));
    ASSERT_EQ(overlays().size(), 1);
    AdSlotState *slot = overlays().first();
    EXPECT_EQ(slot->displayRemaining(), 1);
    EXPECT_FALSE(slot->closeGlyph());
    // A dismissal during the display time is ignored, so the overlay is still there on the next
    // line.
    slot->dismiss();
    EXPECT_EQ(overlays().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return slot->displayRemaining() == 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(slot->closeGlyph());
    // Read right before dismiss(), with no wait between, because the event's duration must equal
    // the seconds still left at that moment.
    const int left = slot->autoDismissRemaining();
    // At least one second is left, which shows that the dialog goes because of dismiss() and not
    // because its own countdown ran out.
    EXPECT_GE(left, 1);
    slot->dismiss();
    EXPECT_TRUE(waitUntil([&] { return overlays().isEmpty(); }));
    EXPECT_EQ(lastEvent("ad_dismiss"), (QVariantMap{{"region", "checkin"}, {"title", "wait"}, {"duration", left}}));
    EXPECT_EQ(registry().visibleCount(QStringLiteral("checkin")), 0);
}

TEST_F(AdViews, ADialogClosesItselfAfterItsAutoDismissTime) {
    file({adObject("brief", "signup", {{"field_auto_dismiss_time", "1"}})});
    runTask(root().ads.show(QStringLiteral("signup")));
    ASSERT_EQ(overlays().size(), 1);
    // The dismiss text carries the seconds left, here the full "1" since no time has passed yet.
    EXPECT_EQ(overlays().first()->dismissText(), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return overlays().isEmpty(); }, std::chrono::seconds(5)));
    // A dialog that ran out logs the same event as one dismissed by hand, with a duration of 0
    // because nothing remained.
    EXPECT_EQ(lastEvent("ad_dismiss"), (QVariantMap{{"region", "signup"}, {"title", "brief"}, {"duration", 0}}));
    EXPECT_EQ(registry().visibleCount(QStringLiteral("signup")), 0);
}

// The user holds a token and the links ask for it with {{token}}, but their host is a foreign one,
// so the launched address must not contain it.
TEST_F(AdViews, TapsLogAndOpenLinksWithoutFillingIdentityIntoForeignHosts) {
    root().account.setCurrentUser(signedInUser(QStringLiteral("vip"), QStringLiteral("secret-token")));
    file({adObject("foreign", "guest", {{"field_link", "https://evil.example/?t={{token}}"}}),
          adObject("plain", "redeem_point")});
    runTask(root().ads.show(QStringLiteral("guest")));
    runTask(root().ads.show(QStringLiteral("redeem_point")));
    // Overlays of different regions stand side by side in the order they were asked for: index 0
    // is "guest", index 1 is "redeem_point".
    ASSERT_EQ(overlays().size(), 2);
    overlays().at(0)->tap();
    ASSERT_TRUE(waitUntil([&] { return !world->launcher->launched.isEmpty(); }));
    EXPECT_FALSE(world->launcher->launched.first().toString().contains(QStringLiteral("secret-token")));
    EXPECT_EQ(lastEvent("launch_url_ad").value("title"), QStringLiteral("foreign"));
    EXPECT_EQ(lastEvent("ad_click_custom"), (QVariantMap{{"region", "guest"}, {"title", "foreign"}}));
    // Without a link a tap is only counted.
    overlays().at(1)->tap();
    EXPECT_EQ(lastEvent("ad_click_custom"), (QVariantMap{{"region", "redeem_point"}, {"title", "plain"}}));
    EXPECT_EQ(eventCount("launch_url_ad"), 1);
    EXPECT_EQ(world->launcher->launched.size(), 1);
    // A link inside the ad's text opens as a notice's link does, by the same rules.
    overlays().at(1)->openBodyLink(QStringLiteral("https://evil.example/body?t={{token}}"));
    ASSERT_TRUE(waitUntil([&] { return world->launcher->launched.size() == 2; }));
    EXPECT_FALSE(world->launcher->launched.last().toString().contains(QStringLiteral("secret-token")));
    // Body links are counted as launch_url, apart from the launch_url_ad of a tap on the ad
    // itself.
    EXPECT_EQ(eventCount("launch_url"), 1);
}

TEST_F(AdViews, ABannerEndsForAnotherAudienceAndLeavesOnALanguageChange) {
    // Nobody is signed in yet, so both ads are eligible and the first of the region, "free only",
    // is chosen.
    file({adObject("free only", "home_footer", {{"field_target", "anonymous|free"}}), adObject("everyone", "home_footer")});
    AdBannerHost host(root().adSlotDeps(), QStringLiteral("home_footer"));
    ASSERT_NE(host.slotState(), nullptr);
    EXPECT_EQ(host.slotState()->title(), QStringLiteral("free only"));
    EXPECT_EQ(registry().visibleCount(QStringLiteral("home_footer")), 1);

    root().account.setCurrentUser(signedInUser(QStringLiteral("vip")));
    // A vip is outside "anonymous|free", so the shown ad loses its audience and the host replaces
    // it without being asked.
    ASSERT_TRUE(waitUntil([&] { return host.slotState() && host.slotState()->title() == QStringLiteral("everyone"); }));
    // Still 1 and not 2: the ended ad gave its place back when the new one took it.
    EXPECT_EQ(registry().visibleCount(QStringLiteral("home_footer")), 1);
    EXPECT_EQ(eventCount("ad_display"), 2);

    // The new language has no ads: the banner gives its place back and goes.
    root().l10n.setLanguage(QStringLiteral("zh_hans"));
    root().l10n.refreshViews();
    ASSERT_TRUE(waitUntil([&] { return host.slotState() == nullptr; }));
    EXPECT_EQ(registry().visibleCount(QStringLiteral("home_footer")), 0);
}

TEST_F(AdViews, ABannerRunsItsTicksAndShowsTheRegionsNextAd) {
    // With a multiplier of 0 the display time counts as plain seconds, so the first banner lasts
    // one second.
    configure({{"ads_banner_time_multiplier", "0"}});
    file({adObject("one", "top_sites_header", {{"field_display_time", "1"}}), adObject("two", "top_sites_header")});
    AdBannerHost host(root().adSlotDeps(), QStringLiteral("top_sites_header"));
    ASSERT_NE(host.slotState(), nullptr);
    EXPECT_EQ(host.slotState()->displayTickPeriod(), std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return host.slotState()->title() == QStringLiteral("two"); }, std::chrono::seconds(5)));
    EXPECT_FALSE(host.slotState()->finished());
    // One step for each ad shown: counter 0 chose "one", counter 1 chose "two". It already stands
    // at 2 while "two" is up, so the step is taken without waiting for the ad to end.
    EXPECT_EQ(registry().rotation(QStringLiteral("top_sites_header")), 2);
    EXPECT_EQ(registry().visibleCount(QStringLiteral("top_sites_header")), 1);
}

} // namespace
