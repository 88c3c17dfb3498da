// The settings page: its cards with and without the core library, the
// routing switch with its tip, and the cards' routes.
#include "app/content/settingsstate.h"
#include "app/foundation/preferences.h"
#include "app/ui/dialogservice.h"
#include "settingsscreens.h"

#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {

class SettingsTest : public SettingsScreens {
protected:
    // Lists each dialog the service holds, so comparing with a single title also shows that no
    // second one was opened.
    QStringList dialogTitles() {
        QStringList out;
        for (const QVariant &d : world->dialogs.dialogs()) out << d.toMap().value("title").toString();
        return out;
    }
    QStringList channelMethods() const {
        QStringList out;
        for (const auto &call : world.channel->calls()) out << call.method;
        return out;
    }
};

} // namespace

TEST_F(SettingsTest, TheRoutingCardShowsOnlyWithoutTheCoreLibrary) {
    // useCoreLibrary replaces the tunnel, and deps() hands out the one of that moment, so a page
    // has to be built after the call. The unnamed page is gone at the end of its statement, before
    // the next call replaces the tunnel it was given.
    useCoreLibrary(true);
    EXPECT_FALSE(SettingsState(deps()).routingCardShown());
    useCoreLibrary(false);
    EXPECT_TRUE(SettingsState(deps()).routingCardShown());
}

TEST_F(SettingsTest, SwitchingToSplitRoutingSendsTheRulesAndExplainsTheChoice) {
    SettingsState settings(deps());
    ASSERT_TRUE(settings.globalMode()); // nothing stored: global
    EXPECT_EQ(settings.routingSubtitle(), "Global Mode");
    QSignalSpy redrawn(&settings, &SettingsState::changed);

    settings.switchRoutingMode(false);
    EXPECT_GE(redrawn.count(), 1);
    EXPECT_FALSE(settings.globalMode());
    EXPECT_EQ(settings.routingSubtitle(), "Split Mode");
    // The mode, the subtitle and the preference have changed by the time the call returns; only
    // the messages to the tunnel are waited for.
    EXPECT_EQ(world->prefs.boolValue("globalMode"), false);
    ASSERT_TRUE(waitUntil([&] { return !events("global_mode_change").isEmpty(); }));
    // Waiting for the event comes first, because the calls go on after switchRoutingMode has
    // returned. The comparison also fixes their order: forced routing goes off before the rules
    // are sent.
    EXPECT_EQ(channelMethods(), (QStringList{"set_force_routing", "set_rules"}));
    EXPECT_EQ(world.channel->calls().first().args.value("state"), "off");
    EXPECT_EQ(events("global_mode_change").first().value("value"), 0); // booleans are sent as 0 and 1
    EXPECT_EQ(dialogTitles(), QStringList{"Routing Mode"});
}

TEST_F(SettingsTest, TickingTheTipsBoxSilencesItNowAndForLaterPages) {
    SettingsState settings(deps());
    settings.switchRoutingMode(false);
    ASSERT_EQ(world->dialogs.openIds().size(), 1);
    const int tip = world->dialogs.openIds().first();
    world->dialogs.toggleDoNotShowAgain(tip);
    // The tick counts at once, before any button is pressed, both in the open page and in the
    // preferences.
    EXPECT_TRUE(settings.hideRoutingTip());
    EXPECT_EQ(world->prefs.boolValue("hideRouteModeTip"), true);
    // Closes the tip, so the empty list after the next switch can only mean that no new one was
    // opened.
    world->dialogs.pressButton(tip, 0);

    settings.switchRoutingMode(true);
    EXPECT_TRUE(world->dialogs.openIds().isEmpty());
    // A page built later starts with the tip silenced, which it can know only from the stored
    // preference.
    EXPECT_TRUE(SettingsState(deps()).hideRoutingTip());

    // Once the preference is gone (a new host, a service reset), a page
    // opened afterwards explains the choice again.
    world->prefs.remove("hideRouteModeTip");
    SettingsState reopened(deps());
    reopened.switchRoutingMode(false);
    EXPECT_EQ(dialogTitles(), QStringList{"Routing Mode"});
}

TEST_F(SettingsTest, TheBoxStillWritesThePreferenceAfterThePageClosed) {
    // Held by a pointer so the page can be destroyed while its tip is still open.
    auto settings = std::make_unique<SettingsState>(deps());
    settings->switchRoutingMode(false);
    const int tip = world->dialogs.openIds().first();
    // From here on the tip's handler has no page to work with, so it must reach the preferences
    // without going through one.
    settings.reset();
    world->dialogs.toggleDoNotShowAgain(tip);
    EXPECT_EQ(world->prefs.boolValue("hideRouteModeTip"), true);
}

TEST_F(SettingsTest, CardsNameTheLanguageAndTheCountry) {
    SettingsState settings(deps());
    EXPECT_EQ(settings.title(), "Settings");
    EXPECT_EQ(settings.languageTitle(), "Language");
    EXPECT_EQ(settings.languageSubtitle(), "English");
    EXPECT_EQ(settings.countryTitle(), "Country");
    EXPECT_EQ(settings.countrySubtitle(), "N/A"); // no known country
    EXPECT_EQ(settings.deviceListTitle(), "Devices");

    // Names are kept by language and then by country code. Both are set before the country, so the
    // card can be checked again after the language switch.
    world.countries->names["en"]["JP"] = "Japan";
    world.countries->names["zh_hans"]["JP"] = QStringLiteral("日本");
    world->country.setCountryCode("JP");
    EXPECT_EQ(settings.countrySubtitle(), "Japan");

    QSignalSpy redrawn(&settings, &SettingsState::changed);
    ASSERT_TRUE(world->l10n.switchLanguage("zh_hans"));
    EXPECT_GE(redrawn.count(), 1);
    EXPECT_EQ(settings.languageSubtitle(), QStringLiteral("简体中文"));
    EXPECT_EQ(settings.countrySubtitle(), QStringLiteral("日本"));
}

TEST_F(SettingsTest, CardsOpenTheirPages) {
    SettingsState settings(deps());
    settings.openLanguages();
    settings.openCountry();
    settings.openDeviceList();
    EXPECT_EQ(navigator.opened, (QStringList{"languages", "country", "unbind"}));
    // Settings stays underneath the opened page, unlike the main menu, whose entries take its
    // place.
    for (const OpenRouteOptions &o : navigator.options) EXPECT_FALSE(o.replace || o.go);
}
