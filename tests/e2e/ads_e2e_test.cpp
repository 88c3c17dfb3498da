// Advertisements in the running client: the feed of a language, the launch
// dialog's countdown, an image ad whose picture never comes, and the home
// screen's banner.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

const QString kTargets = QStringLiteral("anonymous|guest|new|free|free_purchased|regular|vip");

class AdsE2e : public HomeE2e {
protected:
    AdsE2e() { withAds = true; }
    QJsonObject ads() { return value({{"cmd", "ads"}}).toObject(); }
    // The ads feed requests so far, without their query.
    QStringList adFeedRequests() {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.contains(QStringLiteral("/api/ads/feed"))) out << r.target.section(QLatin1Char('?'), 0, 0);
        return out;
    }
    bool adsKnown() {
        const QJsonValue flag = ads().value("inFlight");
        return flag.isBool() && !flag.toBool();
    }
    QJsonArray overlays() { return ads().value("overlays").toArray(); }
    QJsonObject launchOverlay() {
        for (const QJsonValue &o : overlays())
            if (o.toObject().value("region").toString() == QLatin1String("launch")) return o.toObject();
        return {};
    }
    QJsonValue prop(const QString &objectName, const QString &name) {
        return value({{"cmd", "property"}, {"objectName", objectName}, {"name", name}});
    }
    bool pressKey(const QString &key) { return send({{"cmd", "key"}, {"key", key}}).value("ok").toBool(); }
    // A first launch on a system in Simplified Chinese.
    void launchInChinese() {
        ASSERT_TRUE(vesk.writePreferences(preferences));
        ASSERT_TRUE(vesk.launch(configPath(), {{QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8")}}));
        ASSERT_TRUE(test::waitUntil([&] { return homeState().value("present").toBool(); }, std::chrono::seconds(40)));
    }
    // Only the launch region has an ad; no banner competes for the names.
    void serveLaunchAdOnly(const QJsonObject &ad) { backend.setFeed(QStringLiteral("ads"), QStringLiteral("en"), QJsonArray{ad}); }
};

TEST_F(AdsE2e, AChineseFeedIsAskedHyphenatedThenOnceWithTheRawCode) {
    launchInChinese();
    ASSERT_TRUE(test::waitUntil([&] { return adsKnown(); }, std::chrono::seconds(20)));
    EXPECT_EQ(adFeedRequests(), (QStringList{"/proxy/web-content/zh-hans/api/ads/feed", "/proxy/web-content/zh_hans/api/ads/feed"}));
    // The raw code's answer was filed: the banner shows the Chinese ad.
    EXPECT_TRUE(ads().value("filed").toObject().contains("zh_hans"));
    EXPECT_TRUE(test::waitUntil([&] { return ads().value("footer").toObject().value("title").toString() == QStringLiteral("升级VIP"); }));
}

TEST_F(AdsE2e, ASecondNotFoundEndsTheRefreshWithoutAds) {
    sim::Fault notFound;
    notFound.status = 404;
    backend.setFault(QStringLiteral("/proxy/web-content/zh_hans/api/ads/feed"), notFound);
    launchInChinese();
    ASSERT_TRUE(test::waitUntil([&] { return adsKnown(); }, std::chrono::seconds(20)));
    EXPECT_EQ(adFeedRequests(), (QStringList{"/proxy/web-content/zh-hans/api/ads/feed", "/proxy/web-content/zh_hans/api/ads/feed"}));
    EXPECT_FALSE(ads().value("filed").toObject().contains("zh_hans"));
    EXPECT_FALSE(ads().value("footer").toObject().value("present").toBool());
}

TEST_F(AdsE2e, ALaunchDialogCountsDownBeforeItCanBeClosed) {
    serveLaunchAdOnly({{"title", "Countdown"},
                       {"field_type", "text"},
                       {"field_region", "launch"},
                       {"field_target", kTargets},
                       {"field_behavior", "dialog_fullscreen"},
                       {"field_display_time", "3"},
                       {"body", "<p>Hello</p><script>steal()</script><img src=\"http://evil.example/t.png\" onerror=\"x()\">"}});
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return !launchOverlay().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(launchOverlay().value("dialogMode").toInt(), 0); // full screen
    // The body went through the notice sanitiser.
    const QString rendered = prop("adText", "renderedHtml").toString();
    EXPECT_TRUE(rendered.contains("Hello")) << rendered.toStdString();
    EXPECT_FALSE(rendered.contains("steal") || rendered.contains("evil.example") || rendered.contains("onerror")) << rendered.toStdString();

    // Every count the dismiss control shows, until the close glyph.
    QStringList counts;
    bool pressedDuringCount = false;
    const bool glyph = test::waitUntil([&] {
        const QString shown = prop("adDismissText", "text").toString();
        if (!shown.isEmpty() && (counts.isEmpty() || counts.last() != shown)) counts << shown;
        if (!pressedDuringCount && shown == QLatin1String("2")) {
            // Meanwhile the close control and Escape change nothing.
            click("adDismissArea");
            pressKey("Escape");
            pressedDuringCount = true;
        }
        return prop("adCloseGlyph", "visible").toBool();
    }, std::chrono::seconds(10));
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(pressedDuringCount);
    EXPECT_EQ(counts, (QStringList{"3", "2", "1"}));
    EXPECT_FALSE(launchOverlay().isEmpty());
    EXPECT_TRUE(analyticsEvents("ad_dismiss").isEmpty());

    // Once the time is over, Escape closes it.
    ASSERT_TRUE(pressKey("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return launchOverlay().isEmpty(); }));
    ASSERT_EQ(analyticsEvents("ad_dismiss").size(), 1);
    EXPECT_EQ(analyticsEvents("ad_dismiss").first().value("params").toObject().value("title").toString(), QStringLiteral("Countdown"));
    EXPECT_EQ(ads().value("visible").toObject().value("launch").toInt(), 0);
}

TEST_F(AdsE2e, AnImageOverlayWhoseImageNeverLoadsIsLookedForAndNotShown) {
    backend.setConfigValue(QStringLiteral("ads_cache_attempts"), QStringLiteral("3"));
    serveLaunchAdOnly({{"title", "Never"},
                       {"field_type", "image"},
                       {"field_region", "launch"},
                       {"field_target", kTargets},
                       {"field_remote_media", "/images/slow/launch.png"}});
    launch();
    // The wait's looks, once it gave up.
    ASSERT_TRUE(test::waitUntil([&] { return ads().value("lastImageWait").toObject().value("region").toString() == QLatin1String("launch"); },
                                std::chrono::seconds(30)));
    const int looks = ads().value("lastImageWait").toObject().value("looks").toInt();
    EXPECT_EQ(looks, 3);
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(analyticsEvents("ad_display").isEmpty());
    // The dead address moved the region on, so it cannot hold the region.
    EXPECT_EQ(ads().value("rotation").toObject().value("launch").toInt(), 1);
    EXPECT_EQ(ads().value("visible").toObject().value("launch").toInt(), 0);
}

TEST_F(AdsE2e, AHomeBannerComesFromTheFeedAndLeavesOnALanguageChange) {
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return ads().value("footer").toObject().value("title").toString() == QLatin1String("Go VIP"); },
                                std::chrono::seconds(20)));
    EXPECT_TRUE(ads().value("footer").toObject().value("anchored").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return prop("anchoredFooterAd", "visible").toBool(); }));
    EXPECT_EQ(ads().value("visible").toObject().value("home_footer").toInt(), 1);

    ASSERT_TRUE(send({{"cmd", "language"}, {"code", "zh_hans"}}).value("ok").toBool());
    // No Chinese ads are filed yet: the banner goes and gives its place back.
    ASSERT_TRUE(test::waitUntil([&] { return !ads().value("footer").toObject().value("present").toBool(); }));
    EXPECT_EQ(ads().value("visible").toObject().value("home_footer").toInt(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !prop("anchoredFooterAd", "visible").toBool(); }));
}

} // namespace
