/*
 * Exercises how the interface language is chosen, published and reported, how translation tables
 * are loaded, merged and looked up, and how the tray and the display name draw on them. The
 * fixture builds each controller over a test root's preferences and context but with its own
 * analytics sink, so report counts start at zero. The built-in tables arrive asynchronously: tests
 * that need them wait for a key, a table or the changed signal, and a lookup made earlier falls
 * back to the key. The plain tests at either end need no controller object and check language
 * choice, region codes and the bundled JSON tables.
 */
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/appdisplayname.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/shell/traymenu.h"
#include "fakes/memoryanalyticssink.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {

// A localisation controller of the test's own, for a given system locale,
// over the root's preferences and identity values. Its analytics service is
// its own too, so the "lang_code" reports counted are this controller's.
class LocalisationTest : public ::testing::Test {
protected:
    // The controller is a local of the test, so it goes before the fixture's analytics service,
    // sink and root, over which it was built.
    std::unique_ptr<LocalisationController> make(const QString &systemLocale) {
        return std::make_unique<LocalisationController>(world->prefs, analytics, world->context, world->errors, systemLocale);
    }
    // Counts calls that carry the key, not distinct languages, so reporting the same language
    // twice would raise the number.
    int langCodeReports() const {
        int n = 0;
        for (const auto &call : sink->defaultCalls) n += call.contains(QStringLiteral("lang_code")) ? 1 : 0;
        return n;
    }
    // Reached with -> and *, which give the composition root whose preferences, context and error
    // reporter the controllers use.
    vesk::test::TestRoot world;
    // Shared with the analytics service so that a test can read back what was sent. It must stay
    // declared before that service, whose initialiser uses it.
    std::shared_ptr<MemoryAnalyticsSink> sink = std::make_shared<MemoryAnalyticsSink>();
    AnalyticsService analytics{sink};
};

// A supported stored value wins over the locale; anything else falls through to the locale, and
// what is not recognised as Chinese ends as "en". Only the underscore form is recognised:
// "zh_Hans_CN" gives "zh_hans", while "zh-Hans" gives "en".
TEST(LanguageChoice, FromPreferenceThenSystemLocale) {
    const struct {
        const char *name;
        // An invalid QVariant stands for nothing stored. The unsupported "fr" is treated the same
        // way, which is why that row ends with the locale's language and not with "en".
        QVariant stored;
        QString locale;
        QString expected;
    } cases[] = {
        {"stored Chinese wins", QStringLiteral("zh_hans"), QStringLiteral("en_US"), QStringLiteral("zh_hans")},
        {"stored English wins", QStringLiteral("en"), QStringLiteral("zh_CN"), QStringLiteral("en")},
        {"unsupported stored value ignored", QStringLiteral("fr"), QStringLiteral("zh_CN"), QStringLiteral("zh_hans")},
        {"en_US", QVariant(), QStringLiteral("en_US"), QStringLiteral("en")},
        {"zh_CN", QVariant(), QStringLiteral("zh_CN"), QStringLiteral("zh_hans")},
        {"zh_Hans_CN", QVariant(), QStringLiteral("zh_Hans_CN"), QStringLiteral("zh_hans")},
        {"zh alone", QVariant(), QStringLiteral("zh"), QStringLiteral("zh_hans")},
        {"fr_FR", QVariant(), QStringLiteral("fr_FR"), QStringLiteral("en")},
        {"hyphenated zh-Hans", QVariant(), QStringLiteral("zh-Hans"), QStringLiteral("en")},
        {"empty locale", QVariant(), QString(), QStringLiteral("en")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalisationController::chooseLanguage(c.stored, c.locale), c.expected);
    }
}

TEST_F(LocalisationTest, StoredLanguageIsPublishedAndReportedOnce) {
    // Set before the controller is made, because the language is already chosen when the
    // constructor returns. Without it the locale en_US would give "en".
    world->prefs.setValue(QStringLiteral("langCode"), QStringLiteral("zh_hans"));
    auto made = make(QStringLiteral("en_US"));
    LocalisationController &l10n = *made;
    EXPECT_EQ(l10n.language(), QStringLiteral("zh_hans"));
    EXPECT_EQ(world->context.lang(), QStringLiteral("zh_hans"));
    // The script is checked as well as the language, since Chinese alone does not say which of its
    // scripts the locale uses.
    EXPECT_EQ(l10n.getCurrentLocale().script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(l10n.getCurrentLocale().language(), QLocale::Chinese);
    EXPECT_EQ(langCodeReports(), 1);
    // Setting the language already in force adds no report, so the count stays at 1; the change to
    // "en" then takes it to 2.
    l10n.setLanguage(QStringLiteral("zh_hans"));
    EXPECT_EQ(langCodeReports(), 1);
    l10n.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(langCodeReports(), 2);
    EXPECT_EQ(l10n.getCurrentLocale().language(), QLocale::English);
}

// The language a user chose in an earlier run is the one the next run starts
// in: the store reads its file when it is made, before any reload.
TEST_F(LocalisationTest, ALanguageStoredByAnEarlierRunIsTheNextRunsLanguage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    // The temporary store is destroyed at the end of this statement, standing in for a run that
    // has ended, so the next store can only learn the value from the file.
    Preferences(path).setValue(QStringLiteral("langCode"), QStringLiteral("zh_hans"));
    Preferences nextRun(path);
    EXPECT_EQ(nextRun.stringValue(QStringLiteral("langCode")), QStringLiteral("zh_hans"));
    // Built directly and not with make(), because it has to read this file's preferences and not
    // those of the root. The English locale shows that the stored value decided.
    LocalisationController l10n(nextRun, analytics, world->context, world->errors, QStringLiteral("en_US"));
    EXPECT_EQ(l10n.language(), QStringLiteral("zh_hans"));
}

// The first choice is reported even when it changes nothing; only later settings of the same
// language stay silent.
TEST_F(LocalisationTest, FirstSettingAlwaysReports) {
    auto l10n = make(QStringLiteral("en_US")); // equals the starting "en"
    EXPECT_EQ(langCodeReports(), 1);
}

TEST_F(LocalisationTest, TranslateAndTranslateFirst) {
    auto made = make(QStringLiteral("en_US"));
    LocalisationController &l10n = *made;
    // Merged entries can be looked up at once, so this test does not wait for the built-in tables.
    l10n.mergeTranslations(QStringLiteral("en"), {{QStringLiteral("hello"), QStringLiteral("Hi {{name}} on {{app}}")},
                                                  {QStringLiteral("second"), QStringLiteral("Two")}});
    // The lookups run while this array is built, before the loop compares them. "{{app}}" is
    // filled without being passed in, "{{name}}" comes from the arguments. The fallbacks differ:
    // translate() returns a default as it stands but fills a key used as text, so "k_{{app}}"
    // becomes "k_vesk", while translateFirst() returns its last key unfilled, so "b_{{app}}"
    // stays.
    const struct {
        const char *name;
        QString got;
        QString expected;
    } cases[] = {
        {"templated", l10n.translate(QStringLiteral("hello"), {{QStringLiteral("name"), QStringLiteral("x")}}), QStringLiteral("Hi x on vesk")},
        {"missing key with default keeps it unfilled", l10n.translate(QStringLiteral("nope"), {}, QStringLiteral("D {{app}}")), QStringLiteral("D {{app}}")},
        {"missing key without default is the key, filled", l10n.translate(QStringLiteral("k_{{app}}")), QStringLiteral("k_vesk")},
        {"first of two where only the second exists", l10n.translateFirst({QStringLiteral("first"), QStringLiteral("second")}), QStringLiteral("Two")},
        {"neither exists: default", l10n.translateFirst({QStringLiteral("a"), QStringLiteral("b")}, {}, QStringLiteral("dflt")), QStringLiteral("dflt")},
        {"neither exists: last key", l10n.translateFirst({QStringLiteral("a"), QStringLiteral("b_{{app}}")}), QStringLiteral("b_{{app}}")},
        {"empty list: default", l10n.translateFirst({}, {}, QStringLiteral("dflt")), QStringLiteral("dflt")},
        {"empty list: empty", l10n.translateFirst({}), QString()},
        {"other language table", l10n.translateIn(QStringLiteral("hello"), {}, QStringLiteral("zh_hans"), l10n.tables()), QStringLiteral("hello")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The backend wins over the built-in table whichever arrives first.
TEST_F(LocalisationTest, BackendTranslationsWinOverAssets) {
    auto made = make(QStringLiteral("en_US"));
    LocalisationController &l10n = *made;
    // Merged straight after construction, while the built-in table is still on its way.
    l10n.mergeTranslations(QStringLiteral("en"), {{QStringLiteral("tray_quit"), QStringLiteral("Leave (backend)")}});
    // "tray_show" is not among the merged keys, so finding it proves that the built-in table has
    // been added. Waiting for the "en" table alone could be satisfied by the merge above.
    ASSERT_TRUE(waitUntil([&] { return l10n.tables().value(QStringLiteral("en")).contains(QStringLiteral("tray_show")); }));
    EXPECT_EQ(l10n.translate(QStringLiteral("tray_quit")), QStringLiteral("Leave (backend)")); // came first, kept

    l10n.mergeTranslations(QStringLiteral("en"), {{QStringLiteral("tray_show"), QStringLiteral("Show (backend)")}});
    EXPECT_EQ(l10n.translate(QStringLiteral("tray_show")), QStringLiteral("Show (backend)")); // came after, replaces
    // The backend's entries are also kept apart from the combined tables, where they can be told
    // from built-in ones.
    EXPECT_EQ(l10n.remoteTranslations().value(QStringLiteral("en")).value(QStringLiteral("tray_show")), QStringLiteral("Show (backend)"));
    // Merging into "en" must not keep the other language's table from loading.
    ASSERT_TRUE(waitUntil([&] { return l10n.tables().contains(QStringLiteral("zh_hans")); }));
}

TEST_F(LocalisationTest, TablesLoadThenNotifyAndDriveTheTray) {
    auto made = make(QStringLiteral("zh_CN"));
    LocalisationController &l10n = *made;
    int notified = 0;
    // Counted, but only "more than zero" is required below, so the test does not fix how often the
    // controller signals during a load.
    QObject::connect(&l10n, &LocalisationController::changed, [&] { ++notified; });
    EXPECT_EQ(l10n.translate(QStringLiteral("tray_quit")), QStringLiteral("tray_quit")); // not loaded yet
    ASSERT_TRUE(waitUntil([&] { return notified > 0; }));
    EXPECT_EQ(l10n.translate(QStringLiteral("tray_quit")), QStringLiteral("退出"));
    EXPECT_EQ(resolveAppDisplayName(l10n, world->context), QStringLiteral("马维特加速器"));
    // The tray translates through the controller it is given, the tunnel of
    // a fresh root being down.
    CompositionRoot &root = *world;
    // The status label expected below is the one for a tunnel that is down, so this has to hold
    // before the menu is built.
    ASSERT_FALSE(root.tunnel.isTunnelConnected());
    TrayMenu tray(nullptr, root.window, root.brand, l10n, root.tunnel, root.nodes, root.errors);
    tray.setTranslated(true);
    // The refresh is a task; it has to be run to its end before the items are read.
    vesk::test::runTask(tray.refreshTrayMenu());
    QStringList labels;
    for (const auto &item : tray.items()) labels << item.label;
    // The disconnected status, followed by the same quit text that the controller returned for
    // "tray_quit" above.
    EXPECT_TRUE(labels.contains(QStringLiteral("未连接")));
    EXPECT_TRUE(labels.contains(QStringLiteral("退出")));
}

TEST_F(LocalisationTest, DisplayNameFollowsTheClipboardSource) {
    auto made = make(QStringLiteral("en_US"));
    LocalisationController &l10n = *made;
    // The default name comes from the built-in table, so it can be resolved only after that has
    // loaded.
    ASSERT_TRUE(waitUntil([&] { return l10n.tables().contains(QStringLiteral("en")); }));
    EXPECT_EQ(resolveAppDisplayName(l10n, world->context), QStringLiteral("MarvetVPN"));
    l10n.mergeTranslations(QStringLiteral("en"), {{QStringLiteral("app_name_b"), QStringLiteral("B VPN")}});
    // With the source "a|b" the name is taken from "app_name_b", the key ending in the part after
    // the bar. The entry was merged first so that the lookup finds it.
    world->context.setClipboardSource(QStringLiteral("a|b"));
    EXPECT_EQ(resolveAppDisplayName(l10n, world->context), QStringLiteral("B VPN"));
}

// The base is the part before the underscore in lower case, so "US_west" gives "us"; an empty code
// stays empty. Only with the second argument true does "tw" become "cn".
TEST(RegionCode, BaseOfACode) {
    EXPECT_EQ(extractBaseRegionCode(QStringLiteral("US_west")), QStringLiteral("us"));
    EXPECT_EQ(extractBaseRegionCode(QString()), QString());
    EXPECT_EQ(extractBaseRegionCode(QStringLiteral("tw_1"), true), QStringLiteral("cn"));
    EXPECT_EQ(extractBaseRegionCode(QStringLiteral("tw_1")), QStringLiteral("tw"));
    EXPECT_EQ(extractBaseRegionCode(QStringLiteral("JP")), QStringLiteral("jp"));
}

// Both tables hold the same keys, among them every text the tray and the
// generic dialog need.
TEST(TranslationAssets, BothLanguagesHoldTheSameKeys) {
    // Reads a table from the resources built into the program. The check on opening is a non-fatal
    // one because a fatal assertion cannot be used in a function that returns a value; after a
    // failed open the object is empty and the text checks below fail too.
    auto load = [](const QString &code) {
        QFile f(QStringLiteral(":/lib/l10n/") + code + QStringLiteral(".json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    const QJsonObject en = load(QStringLiteral("en"));
    const QJsonObject zh = load(QStringLiteral("zh_hans"));
    // QJsonObject returns its keys sorted, so the order of entries in the two files does not
    // matter.
    EXPECT_EQ(en.keys(), zh.keys());
    // Equal key sets would also hold if both tables lacked a key, so the needed ones are checked
    // by name. A missing key gives an undefined value, whose text is empty, and fails just like an
    // empty translation.
    for (const char *key : {"tray_status_connected", "tray_status_disconnected", "tray_show", "tray_hide", "tray_quit", "popup_dismiss",
                            "repair_network", "repair_network_title", "repair_network_success_title", "notice_contact_title",
                            "no_notice", "device_logged_out_title", "device_logged_out_msg", "host_get_failed_title",
                            "brain_reset_failed_title", "brain_reset_success_title", "host_get_success_title", "error_503_with_code"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(en.value(QLatin1String(key)).toString().isEmpty());
        EXPECT_FALSE(zh.value(QLatin1String(key)).toString().isEmpty());
    }
    // The placeholder has to survive translation, since templating can only fill what the text
    // contains.
    EXPECT_TRUE(zh.value(QStringLiteral("tray_status_connected")).toString().contains(QLatin1String("{{region}}")));
}

} // namespace
