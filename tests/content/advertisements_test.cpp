// Advertisements before they reach the screen: the feed's items normalised
// and filtered for this build, audience targeting, the weighted rotation of
// a region, and the refresh over the simulated backend.
#include "app/content/advertisements.h"
#include "app/content/adslot.h"
#include "adfeed.h"
#include "support/backendtest.h"
#include "support/signedinuser.h"

#include <QJsonArray>

using namespace vesk;
using namespace vesk::test;

namespace {

// The first tests call the pure steps directly: normalising one item, filing a feed into regions,
// matching an audience, picking by a counter and computing banner times. The AdsTest cases then
// run the same steps through the Advertisements object, where picks, shown and hidden marks and
// the signed-in account share one registry. A pick there is followed by markAdShown and later
// markAdHidden, and a region stays closed to unforced picks between the two. The last tests fetch
// feeds from the simulated backend and check what success, freshness, failure and malformed data
// leave filed.
QStringList titles(const QList<AdItemPtr> &items) {
    QStringList out;
    for (const AdItemPtr &i : items) out << i->title();
    return out;
}

// A frequency below 1 or not a number becomes 1, a negative display time becomes 0 and a long one
// stops at kMaxDisplayTime. Text is read as decimal, so "010" is ten and not the octal eight.
TEST(AdItems, IntegerFieldsTakeTheirDefaultsAndBounds) {
    const struct {
        const char *key;
        QVariant value;
        int frequency, displayTime, autoDismiss;
    } cases[] = {
        {"field_frequency", QStringLiteral("0"), 1, 0, 0},
        {"field_frequency", QStringLiteral("-3"), 1, 0, 0},
        {"field_frequency", QStringLiteral("x"), 1, 0, 0},
        {"field_frequency", 4, 4, 0, 0},
        {"field_display_time", QStringLiteral("-5"), 1, 0, 0},
        {"field_display_time", QStringLiteral("3"), 1, 3, 0},
        // A display time that would hold a dialog shut for ten minutes.
        {"field_display_time", QStringLiteral("600"), 1, AdItem::kMaxDisplayTime, 0},
        {"field_auto_dismiss_time", QStringLiteral("5"), 1, 0, 5},
        {"field_auto_dismiss_time", QStringLiteral("010"), 1, 0, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.toString().toStdString());
        const std::optional<AdItem> item = normaliseAdItem(adObject("a", "home_footer", {{QString::fromLatin1(c.key), c.value}}));
        ASSERT_TRUE(item);
        // Every row checks all three fields, so a value given for one of them must leave the other
        // two at their defaults of 1, 0 and 0.
        EXPECT_EQ(item->frequency, c.frequency);
        EXPECT_EQ(item->displayTime, c.displayTime);
        EXPECT_EQ(item->autoDismissTime, c.autoDismiss);
    }
}

// The type is matched by exact case, so "Image" is dropped, while channel and app names match in
// any case. An empty app list means every app, and an item without a type is dropped.
TEST(AdItems, TheFeedIsFilteredForThisAppAndChannel) {
    const struct {
        const char *what;
        QVariantMap extra;
        bool kept;
    } cases[] = {
        {"a text ad", {}, true},
        {"type Image with a capital", {{"field_type", "Image"}}, false},
        {"no type", {{"field_type", QVariant()}}, false},
        {"excluded channel SEO in capitals", {{"field_exclude_channels", "other|SEO"}}, false},
        {"another channel excluded", {{"field_exclude_channels", "store"}}, true},
        {"apps naming this app in capitals", {{"field_apps", "other|VESK"}}, true},
        {"apps naming only another app", {{"field_apps", "other"}}, false},
        {"apps empty", {{"field_apps", ""}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const AdRegions regions = fileAdsFeed({adObject("a", "home_footer", c.extra)}, sampleBases(), QStringLiteral("vesk"), QStringLiteral("seo"));
        // A region with no ads left yields an empty list from value(), so a dropped item counts as
        // 0 here.
        EXPECT_EQ(regions.value(QStringLiteral("home_footer")).size(), c.kept ? 1 : 0);
    }
}

TEST(AdItems, AnItemOfSeveralRegionsIsOneObjectAndAddressesAreRewritten) {
    const QVariantList feed{
        adObject("both", "home_footer", {{"field_region", "launch|connect"},
                          {"field_remote_media", "/images/a.png"},
                          {"field_link", "/offers"},
                          {"body", "<a href=\"/x\"><img src=\"/i.png\"></a>"}}),
        adObject("nowhere", "home_footer", {{"field_region", QVariant()}}),
    };
    const AdRegions regions = fileAdsFeed(feed, sampleBases(), QStringLiteral("vesk"), QStringLiteral("seo"));
    ASSERT_EQ(regions.value("launch").size(), 1);
    ASSERT_EQ(regions.value("connect").size(), 1);
    // The pointers are compared, not the contents: both regions hold the same item, not two equal
    // copies.
    EXPECT_EQ(regions.value("launch").first().get(), regions.value("connect").first().get());
    // An item without a region is not dropped but filed under the empty region name.
    EXPECT_EQ(titles(regions.value(QString())), QStringList{"nowhere"});
    const AdItem &item = *regions.value("launch").first();
    // Pictures always come through the proxy; links go to the official site.
    EXPECT_EQ(item.remoteMedia(), QStringLiteral("https://api.vesk.test/proxy/web-content/images/a.png"));
    EXPECT_EQ(item.link(), QStringLiteral("https://www.vesk.test/offers"));
    // Within one body the two kinds of address part ways: the href goes to the official site and
    // the img src to the proxy.
    EXPECT_EQ(item.body(), QStringLiteral("<a href=\"https://www.vesk.test/x\"><img src=\"https://api.vesk.test/proxy/web-content/i.png\"></a>"));
}

// The admin word is a condition on top of the user type. "vip|admin" needs a vip who is also an
// administrator, "admin" alone names no user type and so reaches nobody, and "vip|admin_exclude"
// reaches only vips who are not administrators.
TEST(AdItems, TargetingNarrowsToAdministratorsWithoutReplacingTheAudience) {
    const struct {
        const char *target;
        bool admin;
        const char *type;
        bool targeted;
    } cases[] = {
        {"vip|admin", true, "vip", true},
        {"admin", true, "vip", false},
        {"vip|admin", false, "vip", false},
        {"vip|admin_exclude", true, "vip", false},
        {"vip|admin_exclude", false, "vip", true},
        {"free|vip", false, "guest", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.admin ? " admin " : " user ") + c.type);
        const std::optional<AdItem> item = normaliseAdItem(adObject("a", "home_footer", {{"field_target", QString::fromLatin1(c.target)}}));
        ASSERT_TRUE(item);
        EXPECT_EQ(isAdTargeted(*item, c.admin, QString::fromLatin1(c.type)), c.targeted);
    }
    // Without a target the ad is meant for nobody.
    const std::optional<AdItem> untargeted = normaliseAdItem(adObject("a", "home_footer", {{"field_target", QVariant()}}));
    EXPECT_FALSE(isAdTargeted(*untargeted, false, QStringLiteral("free")));
}

// The frequencies 2, 1 and 3 give a cycle of six positions: A, A, B, C, C, C. The counter is taken
// modulo six, so 13 lands on position 1, the second A, and the ad after it is B.
TEST(AdItems, WeightedRotationWrapsFromTheLastToTheFirst) {
    QList<AdItemPtr> eligible;
    for (const auto &[title, frequency] : {std::pair{"A", 2}, {"B", 1}, {"C", 3}}) {
        auto item = std::make_shared<AdItem>(*normaliseAdItem(adObject(title, "home_footer", {{"field_frequency", frequency}})));
        eligible << item;
    }
    const struct {
        qint64 counter;
        const char *chosen;
        const char *next; // "" for the same position
    } cases[] = {{0, "A", ""}, {1, "A", "B"}, {2, "B", "C"}, {3, "C", ""}, {4, "C", ""}, {5, "C", "A"}, {6, "A", ""}, {13, "A", "B"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counter);
        const std::optional<AdPick> pick = pickByRotation(QStringLiteral("r"), eligible, c.counter);
        ASSERT_TRUE(pick);
        EXPECT_EQ(pick->entry.item->title(), QString::fromLatin1(c.chosen));
        // The pick names a next ad only where the following position belongs to a different one;
        // from counter 0 to 1 it stays with A, so there is none. A null and an empty QString
        // compare equal, which lets "" stand for that.
        EXPECT_EQ(pick->next ? pick->next->title() : QString(), QString::fromLatin1(c.next));
    }
    // With nothing eligible there is no pick, and no division by a total weight of zero.
    EXPECT_FALSE(pickByRotation(QStringLiteral("r"), {}, 0));
}

// The rows fit display time times multiplier, each counted as at least 1, with 60 for a multiplier
// that is missing or no number. So 2 and "10" give 20 seconds, 3 and "0" give 3, and 0 with no
// multiplier gives 60.
TEST(AdSlotTiming, BannerDurationsFollowTheMultiplier) {
    using namespace std::chrono;
    const struct {
        int displayTime;
        std::optional<QString> multiplier;
        seconds duration;
    } cases[] = {
        {0, std::nullopt, seconds(60)},
        {1, QStringLiteral("nope"), seconds(60)},
        {2, QStringLiteral("10"), seconds(20)},
        {3, QStringLiteral("0"), seconds(3)},
        {0, QStringLiteral("0"), seconds(1)},
        {2, QStringLiteral("-4"), seconds(2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.displayTime);
        EXPECT_EQ(AdSlotState::bannerDuration(c.displayTime, c.multiplier), c.duration);
    }
    EXPECT_EQ(AdSlotState::anchoredMaxHeight(1000.0), 90.0);
    // 60 is 15 percent of 400. The same share of 1000 would be 150, which is held to 90, and an
    // unknown height gets 90 too.
    EXPECT_EQ(AdSlotState::anchoredMaxHeight(400.0), 60.0);
    EXPECT_EQ(AdSlotState::anchoredMaxHeight(std::nullopt), 90.0);
}

// The registry of the composition root, its account holder and languages.
class AdsTest : public BackendTest {
protected:
    void file(const QVariantList &feed) { fileFeed(root().adverts, feed); }
    // Reads the registry without asking who the user is, so ads meant for other audiences are
    // listed as well.
    QStringList filedTitles(const QString &region, const QString &language = QStringLiteral("en")) const {
        return titles(world->root->adverts.registry().ads(language, region));
    }
};

TEST_F(AdsTest, ShowingTheRegionsAdsWalksTheRotation) {
    file({adObject("A", "home_footer", {{"field_frequency", "2"}}), adObject("B"), adObject("C", "home_footer", {{"field_frequency", "3"}})});
    Advertisements &ads = root().adverts;
    QStringList shown;
    // Seven rounds: six for the full cycle of weights 2, 1 and 3, and one more to see it wrap back
    // to A.
    for (int i = 0; i < 7; ++i) {
        const std::optional<AdEntry> pick = ads.pickAdForRegion(QStringLiteral("home_footer"));
        ASSERT_TRUE(pick);
        shown << pick->item->title();
        ads.markAdShown(pick->region);
        // While it shows, the region has no other ad to give, unless forced.
        EXPECT_FALSE(ads.pickAdForRegion(QStringLiteral("home_footer")));
        // The forced pick is made in the middle of each round, yet the sequence below comes out
        // unbroken, so picking alone does not advance the rotation.
        EXPECT_TRUE(ads.pickAdForRegion(QStringLiteral("home_footer"), true));
        // Without this the next round's unforced pick would find the region still occupied and
        // fail.
        ads.markAdHidden(pick->region);
    }
    EXPECT_EQ(shown, (QStringList{"A", "A", "B", "C", "C", "C", "A"}));
    // A region that never showed an ad has nothing to give back.
    ads.markAdHidden(QStringLiteral("connect"));
    // The count stays at 0 and does not fall to -1, which would throw off the region's later
    // showings.
    EXPECT_EQ(ads.registry().visibleCount(QStringLiteral("connect")), 0);
}

TEST_F(AdsTest, EligibilityFollowsTheAccount) {
    file({adObject("admins", "home_footer", {{"field_target", "vip|admin"}}), adObject("everyone", "home_footer", {{"field_target", "anonymous|vip"}})});
    Advertisements &ads = root().adverts;
    // Nobody is signed in, so only the ad that names "anonymous" is eligible.
    EXPECT_EQ(titles(ads.eligibleAdsForRegion("home_footer")), QStringList{"everyone"});
    root().account.setCurrentUser(signedInUser(QStringLiteral("vip"), QStringLiteral("tok"), true));
    // The account is now a vip and, by the third argument, an administrator, so "vip|admin" is met
    // too. The titles come in the order of the feed.
    EXPECT_EQ(titles(ads.eligibleAdsForRegion("home_footer")), (QStringList{"admins", "everyone"}));
}

TEST_F(AdsTest, PicksLoadTheImagesOfTheChosenAndTheNextAd) {
    file({adObject("A", "home_footer", {{"field_type", "image"}, {"field_remote_media", "https://img.vesk.test/a.png"}}),
          adObject("B", "home_footer", {{"field_type", "image_media"}, {"field_remote_media", "https://img.vesk.test/b.png"}}),
          adObject("T")});
    root().adverts.pickAdForRegion(QStringLiteral("home_footer"));
    // A is chosen at counter 0 and B follows it, so both pictures are fetched, the chosen one
    // first, before anything is marked as shown. Type "image_media" loads its picture just as
    // "image" does.
    EXPECT_EQ(world->images->fetched, (QList<QUrl>{QUrl("https://img.vesk.test/a.png"), QUrl("https://img.vesk.test/b.png")}));
}

TEST_F(AdsTest, ARefreshFilesTheFeedAndAFailedOneKeepsWhatWasFiled) {
    startBackend();
    Advertisements &ads = root().adverts;
    // No value means that no fetch was ever started; after a fetch the flag holds false, which is
    // a different state.
    EXPECT_FALSE(root().api.freshness().inFlightFlag(QStringLiteral("ads")).has_value());
    EXPECT_TRUE(runTask(ads.refreshAds()));
    const QStringList filed = filedTitles(QStringLiteral("home_footer"));
    // The list includes "Administrators only" although nobody is signed in: audiences are applied
    // when picking, not when filing.
    EXPECT_EQ(filed, (QStringList{"Go VIP", "Invite friends", "Administrators only"}));
    EXPECT_EQ(root().api.freshness().inFlightFlag(QStringLiteral("ads")), std::optional<bool>(false));
    // Fresh for six hours: no second fetch.
    sim->clearRequests();
    EXPECT_FALSE(runTask(ads.refreshAds()));
    EXPECT_TRUE(sim->requests().isEmpty());

    // Forgets the earlier fetch so that the next refresh really sends a request. Otherwise its
    // false could come from the six-hour freshness and not from the fault.
    root().api.freshness().clearFetchState();
    sim::Fault fault;
    fault.status = 500;
    sim->setFault(QStringLiteral("/proxy/web-content/en/api/ads/feed"), fault);
    EXPECT_FALSE(runTask(ads.refreshAds()));
    EXPECT_EQ(filedTitles(QStringLiteral("home_footer")), filed);
    // The flag returns to false after a failure as well as after a success.
    EXPECT_EQ(root().api.freshness().inFlightFlag(QStringLiteral("ads")), std::optional<bool>(false));

    // Malformed data is no failure: the language has no ads.
    sim->clearFaults();
    root().api.freshness().clearFetchState();
    sim->setFeedData(QStringLiteral("ads"), QStringLiteral("en"), QStringLiteral("[{\"title\":\"a\"},\n{\"title\":\"b\"}]"));
    // The refresh reports success and replaces the English ads with nothing, whereas the status
    // 500 above left them untouched.
    EXPECT_TRUE(runTask(ads.refreshAds()));
    EXPECT_TRUE(ads.registry().regions(QStringLiteral("en")).isEmpty());
}

TEST_F(AdsTest, AnotherLanguageIsFiledAndThenTheCurrentOne) {
    startBackend();
    // One call for another language fills two: the one asked for and then the current one,
    // English, whose "launch" ads are checked below although no refresh named it.
    EXPECT_TRUE(runTask(root().adverts.refreshAds(QStringLiteral("zh_hans"))));
    EXPECT_FALSE(filedTitles(QStringLiteral("launch"), QStringLiteral("zh_hans")).isEmpty());
    EXPECT_EQ(filedTitles(QStringLiteral("launch")), QStringList{"Launch offer"});
}

} // namespace
