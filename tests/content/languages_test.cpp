// The languages page and the language switch: names in their own tables,
// what a switch changes at once, what it fetches again, and the taps that
// change nothing.
#include "app/content/languagesstate.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/preferences.h"
#include "app/shell/traymenu.h"
#include "sim/backend/simbackend.h"
#include "settingsscreens.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesk;
using namespace vesk::test;

namespace {

class LanguagesTest : public SettingsScreens {
protected:
    QStringList trayLabels() {
        QStringList out;
        for (const TrayMenu::Item &i : world->tray.items())
            if (i.kind == TrayMenu::Item::Kind::Normal) out << i.label;
        return out;
    }
};

} // namespace

TEST_F(LanguagesTest, EachLanguageIsNamedInItself) {
    LanguagesState languages(deps());
    EXPECT_EQ(languages.codes(), (QStringList{"en", "zh_hans"}));
    for (const QString &current : {QStringLiteral("en"), QStringLiteral("zh_hans")}) {
        SCOPED_TRACE(current.toStdString());
        world->l10n.switchLanguage(current);
        EXPECT_EQ(languages.current(), current);
        EXPECT_EQ(languages.nameOf("en"), "English");
        EXPECT_EQ(languages.nameOf("zh_hans"), QStringLiteral("简体中文"));
    }
}

TEST_F(LanguagesTest, ASwitchChangesTheLanguageEverywhereAtOnceAndConfirmsIt) {
    world->tray.setTranslated(true);
    runTask(world->tray.refreshTrayMenu());
    ASSERT_TRUE(trayLabels().contains("Quit"));
    LanguagesState languages(deps());
    QSignalSpy views(&world->l10n, &LocalisationController::viewsChanged);
    QSignalSpy switched(&world->l10n, &LocalisationController::languageSwitched);
    QSignalSpy redrawn(&languages, &LanguagesState::changed);

    languages.choose("zh_hans");
    EXPECT_EQ(world->l10n.language(), "zh_hans");
    EXPECT_EQ(world->context.lang(), "zh_hans");
    EXPECT_EQ(world->prefs.value("langCode").toString(), "zh_hans");
    EXPECT_EQ(world.sink->defaults.value("lang_code").toString(), "zh_hans");
    EXPECT_EQ(views.count(), 1);
    EXPECT_GE(redrawn.count(), 1);
    ASSERT_EQ(switched.count(), 1);
    EXPECT_EQ(switched.first().first().toString(), "zh_hans");
    EXPECT_TRUE(languages.snackShown());
    EXPECT_EQ(languages.snackText(), QStringLiteral("语言已设置为简体中文"));
    ASSERT_EQ(events("lang_code_switch").size(), 1);
    EXPECT_EQ(events("lang_code_switch").first().value("type").toString(), "zh_hans");
    // The status-bar menu is rebuilt in the new language.
    EXPECT_TRUE(waitUntil([&] { return trayLabels().contains(QStringLiteral("退出")); }));
    // The snack bar goes after its time.
    QSignalSpy snack(&languages, &LanguagesState::snackChanged);
    ASSERT_TRUE(snack.wait(int(LanguagesState::kSnackTime.count()) + 2000));
    EXPECT_FALSE(languages.snackShown());
}

TEST_F(LanguagesTest, TappingTheCurrentLanguageOnlyReportsTheTap) {
    LanguagesState languages(deps());
    QSignalSpy switched(&world->l10n, &LocalisationController::languageSwitched);
    QSignalSpy listeners(&world->l10n, &LocalisationController::changed);
    languages.choose("en");
    EXPECT_EQ(events("lang_code_switch").size(), 1);
    EXPECT_EQ(switched.count(), 0);
    EXPECT_EQ(listeners.count(), 0);
    EXPECT_FALSE(languages.snackShown());
    EXPECT_FALSE(world->prefs.contains("langCode"));
    // A code the application has no texts for changes nothing either.
    EXPECT_FALSE(world->l10n.switchLanguage("fr"));
    EXPECT_EQ(world->l10n.language(), "en");
}

TEST_F(LanguagesTest, ASwitchFetchesTheTextsConfigurationAndRegionNamesOfTheNewLanguage) {
    sim::SimBackend backend;
    ASSERT_TRUE(backend.listen());
    world.useHost(backend.baseUrl());
    QSignalSpy listeners(&world->l10n, &LocalisationController::changed);
    LanguagesState(deps()).choose("zh_hans");
    const auto askedInChinese = [&](const QString &what) {
        for (const auto &r : backend.requests())
            if (r.target.contains(what) && r.target.contains("lang=zh_hans")) return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return askedInChinese("/api/all/translation"); }));
    EXPECT_TRUE(waitUntil([&] { return askedInChinese("cmd=const"); }));
    EXPECT_TRUE(waitUntil([&] { return askedInChinese("/api/all/node_region"); }));
    // Once the configuration is in, the listeners redraw again.
    EXPECT_TRUE(waitUntil([&] { return listeners.count() >= 2; }));
    // The fetches (region names go on in the other languages) end before the
    // backend goes, so none is left waiting on an answer that cannot come.
    const FetchFreshness &fresh = world->api.freshness();
    EXPECT_TRUE(waitUntil([&] { return !fresh.inFlight("translation") && !fresh.inFlight("config") && !fresh.inFlight("node_regions"); }));
    for (qsizetype seen = -1; seen != backend.requests().size();) {
        seen = backend.requests().size();
        QTest::qWait(500);
    }
}
