// The country page: the automatic switch in its three cases, the picker over
// the platform's countries with its search, and a pick of a new or the same
// country.
#include "app/backend/apiclient.h"
#include "app/backend/countrystate.h"
#include "app/content/countrypagestate.h"
#include "app/foundation/preferences.h"
#include "app/ui/dialogservice.h"
#include "settingsscreens.h"

#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {

// Drives the country page state over a test root whose country names, flags and detector are set
// by the fixture. Each test first puts a hand-picked "US" in place, then builds the page state,
// acts on it, and reads the outcome from the stored "countryCode", the signals, the detector's run
// count or the age of the node list. That one stored string holds both the code and how it was
// chosen: "JP" by hand, "JP_auto" by detection.
class CountryPageTest : public SettingsScreens {
protected:
    void SetUp() override {
        SettingsScreens::SetUp();
        // Japan and Jersey share a first letter, so a search for "j" must keep both, and their
        // order by name (JP, JE) differs from their order by code.
        world.countries->names["en"] = {{"JP", "Japan"}, {"US", "United States"}, {"DE", "Germany"}, {"JE", "Jersey"}};
        world.countries->names["zh_hans"] = {{"JP", QStringLiteral("日本")}, {"US", QStringLiteral("美国")}};
        world.flags->flags["JP"] = QUrl::fromLocalFile("/flags/jp.png");
    }
    // A country picked by hand.
    void pickedBefore(const QString &code) {
        world->country.setCountryAuto(false);
        world->country.setCountryCode(code);
        // A failed ASSERT here ends only this helper; the calling test runs on.
        ASSERT_EQ(stored(), code);
    }
    QString stored() { return world->prefs.value("countryCode").toString(); }
    static QStringList codes(const CountryOptions &options) {
        QStringList out;
        for (const auto &o : options.shown()) out << o.code;
        return out;
    }
    // Whether the next node list fetch is due for the current language.
    bool nodeListStale() {
        FetchRefreshOptions ask;
        ask.useServerTime = false;
        ask.requireServerTime = false;
        // An hour is far longer than a test runs, so a list just marked as fetched cannot go stale
        // by age alone.
        ask.maxAge = std::chrono::hours(1);
        return world->api.needsRefresh("node_list", ask);
    }
    void markNodeListFetched() {
        world.useHost("http://127.0.0.1:9"); // fetch times are kept once a host is settled
        world->api.markFetched("node_list", {});
        // Without this check a later "stale" result could pass even if the pick had done nothing.
        ASSERT_FALSE(nodeListStale());
    }
};

} // namespace

TEST_F(CountryPageTest, TurningDetectionOnWhileConnectedExplainsAndChangesNothing) {
    pickedBefore("US");
    tunnel->setTunneled(true);
    CountryPageState page(deps());
    QSignalSpy redrawn(&page, &CountryPageState::changed);
    page.setAutomatic(true);
    EXPECT_FALSE(page.automatic());
    EXPECT_GE(redrawn.count(), 1); // the switch goes back
    EXPECT_EQ(stored(), "US");
    // The refusal comes before any detection is tried, not after a failed one.
    EXPECT_EQ(detector.runs, 0);
    const QVariantList dialogs = world->dialogs.dialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first().toMap().value("title").toString(), "Country Not Detected");
    EXPECT_EQ(dialogs.first().toMap().value("messages").toList().first().toMap().value("text").toString(),
              "Your country cannot be detected while the VPN is connected. Please disconnect and try again.");
}

TEST_F(CountryPageTest, TurningDetectionOnStoresTheFlagThenTheDetectedCode) {
    pickedBefore("US");
    detector.found = "JP";
    CountryPageState page(deps());
    QSignalSpy listeners(&world->l10n, &LocalisationController::changed);
    page.setAutomatic(true);
    EXPECT_TRUE(page.automatic());
    EXPECT_EQ(detector.runs, 1);
    EXPECT_EQ(stored(), "JP_auto");
    EXPECT_GE(listeners.count(), 1);
    // While detected, the country tile opens nothing.
    page.openPicker();
    EXPECT_FALSE(page.pickerShown());

    // Off again: the code stays, without the suffix, and the tile opens the picker.
    page.setAutomatic(false);
    EXPECT_EQ(stored(), "JP");
    // Still the one run from before: switching off reuses the detected code.
    EXPECT_EQ(detector.runs, 1);
    page.openPicker();
    EXPECT_TRUE(page.pickerShown());
}

TEST_F(CountryPageTest, AnUnchangedFlagWritesNothing) {
    pickedBefore("US");
    CountryPageState page(deps());
    QSignalSpy listeners(&world->l10n, &LocalisationController::changed);
    // Writing "US" over "US" would leave no trace, so a value the page never writes takes its
    // place and any write shows.
    world->prefs.setValue("countryCode", "sentinel");
    page.setAutomatic(false);
    EXPECT_EQ(stored(), "sentinel");
    EXPECT_EQ(listeners.count(), 0);
}

TEST_F(CountryPageTest, ThePickerListsTheCountriesByNameWithFlagsAndSearches) {
    pickedBefore("US");
    CountryPageState page(deps());
    page.openPicker();
    // This reference is read again after the picker closes and reopens, so the options object has
    // to stay the same one throughout.
    CountryOptions &options = *page.options();
    EXPECT_EQ(codes(options), (QStringList{"DE", "JP", "JE", "US"}));
    EXPECT_EQ(options.shown().at(1).flag, QUrl::fromLocalFile("/flags/jp.png").toString());
    EXPECT_TRUE(options.shown().at(0).flag.isEmpty());
    struct Case {
        const char *text;
        QStringList codes;
    } cases[] = {
        {"j", {"JP", "JE"}},
        {"  JAP ", {"JP"}},
        {"us", {"US"}}, // a code, though no name holds it
        {"zz", {}},
        {"", {"DE", "JP", "JE", "US"}},
    };
    // The searches run on one options object, so each must filter the full list, not the last
    // result: "zz" leaves nothing, yet "" brings back all four. "  JAP " shows that outer spaces
    // and case are ignored.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        options.search(c.text);
        EXPECT_EQ(codes(options), c.codes);
    }
    // In Chinese only the countries named in Chinese are offered.
    page.closePicker();
    world->l10n.switchLanguage("zh_hans");
    page.openPicker();
    QStringList chinese = codes(options);
    // Sorted by code because the order of the Chinese names is not what is tested here.
    chinese.sort();
    EXPECT_EQ(chinese, (QStringList{"JP", "US"}));
}

TEST_F(CountryPageTest, PickingANewCountryStoresItAndMakesTheNodeListStale) {
    pickedBefore("US");
    markNodeListFetched();
    CountryPageState page(deps());
    page.openPicker();
    page.pickCountry("JP");
    EXPECT_FALSE(page.pickerShown());
    EXPECT_EQ(stored(), "JP");
    EXPECT_EQ(world->country.currentCountryCode(), "JP");
    // The mark was fresh before the pick, so only the change of country can have made it stale.
    EXPECT_TRUE(nodeListStale());
    EXPECT_EQ(page.countrySubtitle(), "Japan");
}

TEST_F(CountryPageTest, PickingTheCurrentCountryChangesNothing) {
    pickedBefore("US");
    markNodeListFetched();
    CountryPageState page(deps());
    // Attached after the setup, so the signals of the first pick are not counted.
    QSignalSpy listeners(&world->l10n, &LocalisationController::changed);
    page.openPicker();
    page.pickCountry("US");
    EXPECT_FALSE(page.pickerShown());
    EXPECT_FALSE(nodeListStale());
    EXPECT_EQ(listeners.count(), 0);
}
