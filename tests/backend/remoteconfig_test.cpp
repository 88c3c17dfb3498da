/*
 * Runs the remote configuration and the host state inside a whole application root, with a
 * simulated server and storage around it. Some tests set configuration values directly and check
 * what is read from them: switches, the update interval and host lists. Others start the backend
 * and follow a refresh from the request through the applied values to the stored copy and the
 * fetch mark. The configuration shares its fetch mark and in-flight flag with the API's freshness
 * tracker, so tests steer a refresh by setting those. Storage writes may end after the call that
 * caused them, which is why tests wait for the key before reading it.
 */
#include "translatedbackendtest.h"

#include <QGuiApplication>
#include <QTcpServer>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

using namespace std::chrono;

class RemoteConfigTest : public TranslatedBackendTest {
protected:
    // The request tells the application's state: the root follows the test's.
    RemoteConfigTest() { rootOptions.application = qGuiApp; }
    RemoteConfig &config() { return root().config; }
    HostState &hosts() { return root().hosts; }
    FetchFreshness &freshness() { return root().api.freshness(); }
    // Runs the read to its end before returning; a key that is absent gives nullopt.
    std::optional<QString> stored(const QString &key) { return runTask(root().secure.read(key)); }
    void storeValue(const QString &key, const QString &value) { runTask(root().secure.write(key, value)); }
    // Counts by path, whatever the query says, and from the start of the simulated server, so
    // tests compare totals.
    int configRequests() const { return sim->requestCount(QStringLiteral("/light/dispatch/v2")); }
};

TEST_F(RemoteConfigTest, SwitchReadsStatusAndVersionEntries) {
    // This build's version and bundle identifier, as the entries name them.
    const QString version = *root().context.version();
    const QString bundle = *root().context.bundleID();
    // The "other version" case lists exactly these two versions as foreign ones. If this build had
    // either of them, the switch would rightly be on and the case would fail for the wrong reason.
    ASSERT_NE(version, QStringLiteral("1.3.1"));
    ASSERT_NE(version, QStringLiteral("1.2.0"));
    // A switch is on when its status says so and an entry names this build. Versions in an entry
    // are separated by a bar, so "1.2.0|" followed by this version matches, and "all" matches any
    // version. The status alone decides first: "off" with "all" stays off. Text that is not a JSON
    // object counts as off.
    struct Case {
        const char *name;
        std::optional<QString> value;
        bool expected;
    } cases[] = {
        {"listed version", QStringLiteral(R"({"status":"on","macos":"1.2.0|%1"})").arg(version), true},
        {"other version", QStringLiteral(R"({"status":"on","macos":"1.2.0|1.3.1"})"), false},
        {"status off", QStringLiteral(R"({"status":"off","seo":"all"})"), false},
        {"ALL in any case", QStringLiteral(R"({"status":"TRUE","seo":"All"})"), true},
        {"bundle identifier entry", QStringLiteral(R"({"status":"1","%1":"%2"})").arg(bundle, version), true},
        {"bare on is not JSON", QStringLiteral("on"), false},
        {"missing", std::nullopt, false},
        {"JSON list", QStringLiteral("[1]"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) setConfigValues({{QStringLiteral("sw"), *c.value}});
        else setConfigValues({});
        EXPECT_EQ(config().isSwitchOn(QStringLiteral("sw")), c.expected);
    }
}

TEST_F(RemoteConfigTest, IntervalParsingAndNextConfigText) {
    // Needed for the mark below: without a chosen host markFetched records nothing, and the next
    // time could not be counted from it.
    hosts().setHostChosen(true);
    const Instant fetched = Instant(sys_days(year{2026} / 3 / 4)) + hours{10};
    freshness().setClock([fetched] { return fetched; });
    root().api.markFetched(QStringLiteral("config"));
    // The next time is the fetch time plus the interval less three minutes: 10:00 + 15 - 3 =
    // 10:12. With an interval of 2 this falls before the fetch, at 09:59, and is written all the
    // same. Zero and text that is no number give the default of 15.
    struct Case {
        const char *name;
        std::optional<QString> value;
        int interval;
        const char *nextConfig;
    } cases[] = {
        {"missing", std::nullopt, 15, "2026-03-04 10:12:00.000Z"},
        {"zero", QStringLiteral("0"), 15, "2026-03-04 10:12:00.000Z"},
        {"not a number", QStringLiteral("abc"), 15, "2026-03-04 10:12:00.000Z"},
        {"five", QStringLiteral("5"), 5, "2026-03-04 10:02:00.000Z"},
        {"two", QStringLiteral("2"), 2, "2026-03-04 09:59:00.000Z"},
        {"octal-looking is decimal", QStringLiteral("010"), 10, "2026-03-04 10:07:00.000Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) setConfigValues({{QStringLiteral("config_update_interval"), *c.value}});
        else setConfigValues({});
        config().scheduleNextConfig();
        EXPECT_EQ(config().configInterval(), c.interval);
        // Holds for the interval of 2 as well, where the next time has already passed.
        EXPECT_TRUE(config().timerRunning());
        EXPECT_EQ(root().prefs.value(QStringLiteral("nextConfig")).toString(), QString::fromLatin1(c.nextConfig));
    }
    // Whole milliseconds are written with three digits, as in the table; a rest below a
    // millisecond brings six.
    EXPECT_EQ(formatUtcDateTime(fetched + microseconds{1500}), QStringLiteral("2026-03-04 10:00:00.001500Z"));
}

TEST_F(RemoteConfigTest, ApplyNormalisesValuesAndKeepsUpdatingFlag) {
    // Set before the answer arrives, because the answer's "update" object has no such flag and
    // must not wipe it out.
    config().setUpdating(true);
    // The first value holds a backslash and the letter n, not a line break, and an HTML space
    // entity; both are turned into plain characters. The number becomes text.
    const QVariantMap answer{{"status", "ok"},
                             {"const", QVariantMap{{"kv", QVariantMap{{"t", "a\\nb&nbsp;c"}, {"n", 42}, {"z", QVariant::fromValue(nullptr)},
                                                                     {"official_web_domain", "https://w.example"}}},
                                                   {"update", QVariantMap{{"version", "2.0"}}}}}};
    config().apply(answer, {.lang = QStringLiteral("zh_hans")});
    EXPECT_EQ(config().value("t"), QStringLiteral("a\nb c"));
    EXPECT_EQ(config().value("n"), QStringLiteral("42"));
    // A null in the answer keeps its key but has no value, so contains() and value() must be asked
    // separately to tell it from a missing key.
    EXPECT_TRUE(config().contains("z"));
    EXPECT_EQ(config().value("z"), std::nullopt);
    EXPECT_EQ(config().value("currentLang"), QStringLiteral("zh_hans"));
    EXPECT_EQ(config().officialWebDomain(), QStringLiteral("https://w.example"));
    EXPECT_EQ(config().updateInfo(), (QVariantMap{{"isUpdating", true}, {"version", "2.0"}}));
}

TEST_F(RemoteConfigTest, HubListsMergeIntoSavedListsOnlyWhenNew) {
    // The local name hides the method of the same name, hence the explicit this.
    HostState &hosts = this->hosts();
    hosts.setSavedHosts({QStringLiteral("https://a"), QStringLiteral("https://b")});
    ASSERT_EQ(hosts.candidateHosts().size(), 2); // the working copy is taken here
    // These durations decide the order after the merge: b with 20 comes before c with 50, and a,
    // which has no record, goes last.
    hosts.setProbeRecord(QStringLiteral("https://c"), {{"status", 1}, {"duration", 50}});
    hosts.setProbeRecord(QStringLiteral("https://b"), {{"status", 1}, {"duration", 20}});
    // Both hosts are saved already. The different order alone is no reason to sort or store the
    // list again.
    setConfigValues({{QStringLiteral("hub_domains"), QStringLiteral("https://b|https://a")}});
    config().mergeConfigHostLists();
    EXPECT_EQ(stored(QStringLiteral("hostList")), std::nullopt);

    setConfigValues({{QStringLiteral("hub_domains"), QStringLiteral("https://c")}, {QStringLiteral("hub_needles"), QStringLiteral("https://n/1")}});
    config().mergeConfigHostLists();
    EXPECT_EQ(hosts.savedHosts(), QStringList({"https://b", "https://c", "https://a"}));
    EXPECT_TRUE(waitUntil([&] { return world->storage->values().contains(QStringLiteral("hostList")); }));
    EXPECT_EQ(stored(QStringLiteral("hostList")), QStringLiteral(R"(["https://b","https://c","https://a"])"));
    EXPECT_EQ(hosts.savedNeedles(), QStringList({"https://n/1"}));
    EXPECT_EQ(hosts.candidateHosts(), QStringList({"https://a", "https://b"})); // working list untouched
}

// Configured backend hosts are https base URLs only, as those of the
// fallback pages: a plain-http or odd entry never becomes a saved host.
TEST_F(RemoteConfigTest, HubDomainsTakeHttpsHostsOnly) {
    HostState &hosts = this->hosts();
    hosts.setSavedHosts({QStringLiteral("https://a")});
    setConfigValues({{QStringLiteral("hub_domains"),
                      QStringLiteral("http://plain.example|https://d|https://user@e.example|https://f.example/path|ftp://g")}});
    config().mergeConfigHostLists();
    // Neither host has a probe record here, and the new one is placed ahead of the saved one.
    EXPECT_EQ(hosts.savedHosts(), QStringList({"https://d", "https://a"}));
    setConfigValues({{QStringLiteral("hub_domains"), QStringLiteral("http://plain.example")}});
    config().mergeConfigHostLists();
    EXPECT_FALSE(hosts.savedHosts().contains(QStringLiteral("http://plain.example")));
}

// The request says whether the user is at the application, as the
// application last reported it.
TEST_F(RemoteConfigTest, TheRequestSaysWhetherTheApplicationIsActive) {
    startBackend();
    const struct {
        Qt::ApplicationState state;
        const char *flag;
    } cases[] = {{Qt::ApplicationActive, "active=true"}, {Qt::ApplicationInactive, "active=false"}, {Qt::ApplicationHidden, "active=false"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        // Emitted by hand, so the test does not depend on a real window gaining or losing focus.
        emit qGuiApp->applicationStateChanged(c.state);
        // No max age is given, so a refresh right after a successful one still sends its request.
        // A result of nullopt means success; otherwise it is the error text.
        EXPECT_EQ(runTask(config().refresh()), std::nullopt);
        EXPECT_TRUE(sim->requests().last().target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=const&") + QLatin1String(c.flag)))
            << sim->requests().last().target.toStdString();
    }
}

TEST_F(RemoteConfigTest, RefreshAppliesAndStoresTheAnswer) {
    startBackend();
    EXPECT_EQ(runTask(config().refresh()), std::nullopt);
    EXPECT_EQ(config().officialWebDomain(), QStringLiteral("https://www.vesk.test"));
    EXPECT_EQ(config().value("welcome_text"), QStringLiteral("Hello\nworld !"));
    EXPECT_EQ(config().configInterval(), 15);
    EXPECT_TRUE(root().prefs.contains(QStringLiteral("nextConfig")));
    EXPECT_TRUE(freshness().fetchedAt(QStringLiteral("config")).has_value());
    // The flag must be cleared at the end, since a refresh that finds it set returns without
    // sending anything.
    EXPECT_FALSE(freshness().inFlight(QStringLiteral("config")));
    EXPECT_TRUE(waitUntil([&] { return world->storage->values().contains(QStringLiteral("serverConfig")); }));
    EXPECT_TRUE(stored(QStringLiteral("serverConfig"))->contains(QStringLiteral("\"official_web_domain\":\"https://www.vesk.test\"")));
    EXPECT_TRUE(sim->requests().last().target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=const&active=")));

    // Fresh now: a refresh with a max age does nothing; a concurrent one collapses.
    EXPECT_EQ(runTask(config().refresh({.maxAge = minutes{15}})), std::nullopt);
    EXPECT_EQ(configRequests(), 1);
    // Stands in for a refresh that is still running. The second call reports no error, although it
    // fetched nothing itself.
    freshness().setInFlight(QStringLiteral("config"), true);
    EXPECT_EQ(runTask(config().refresh()), std::nullopt);
    EXPECT_EQ(configRequests(), 1);
}

TEST_F(RemoteConfigTest, StoredConfigurationUsedOnlyWithoutAChosenHost) {
    // Listening for a moment gets a free port from the system; once closed, connections to it are
    // refused. The port is read before close().
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString down = QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort());
    closed.close();
    storeValue(QStringLiteral("serverConfig"), QStringLiteral(R"({"status":"ok","const":{"kv":{"official_web_domain":"https://stored.example"}}})"));
    HostState &hosts = this->hosts();
    // The unreachable host is the sole candidate, so no other host can answer in its place.
    hosts.setCandidateHosts({down});
    hosts.setApiHost(down);

    hosts.setHostChosen(true);
    // With a chosen host the failure is reported and the stored configuration stays unused, as the
    // empty domain below shows.
    const auto failed = runTask(config().refresh());
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->contains(text(QStringLiteral("error_7400")))) << failed->toStdString();
    EXPECT_EQ(config().officialWebDomain(), QString());
    EXPECT_FALSE(freshness().inFlight(QStringLiteral("config")));

    // The host is still unreachable; this flag is the one thing changed. Now the stored answer is
    // applied and the refresh counts as successful.
    hosts.setHostChosen(false);
    EXPECT_EQ(runTask(config().refresh()), std::nullopt);
    EXPECT_EQ(config().officialWebDomain(), QStringLiteral("https://stored.example"));
}

TEST_F(RemoteConfigTest, ErrorStatusFailsEvenWithAStoredAnswer) {
    startBackend();
    sim->setFixture(QStringLiteral("config"), QJsonObject{{"status", "fail"}, {"reason", "maintenance"}});
    storeValue(QStringLiteral("serverConfig"), QStringLiteral(R"({"status":"ok"})"));
    // This is the state in which a stored answer may replace a failed connection. Here the server
    // did answer, so its reason is returned instead.
    hosts().setHostChosen(false);
    EXPECT_EQ(runTask(config().refresh()), QStringLiteral("maintenance"));
}

TEST_F(RemoteConfigTest, LanguageSwitchDuringRefreshFetchesAgain) {
    startBackend();
    ASSERT_EQ(root().context.lang(), QStringLiteral("en"));
    // Holds back the first answer for 200 ms, so the language change at 50 ms falls between
    // request and answer. The fault applies once, and the second request is answered without
    // delay.
    sim->setFault(QStringLiteral("/light/dispatch/v2"), sim::Fault{.delayMs = 200, .times = 1});
    auto refresh = config().refresh();
    QTimer::singleShot(50, [this] { root().context.setLang(QStringLiteral("zh_hans")); });
    EXPECT_EQ(runTask(std::move(refresh)), std::nullopt);
    // One refresh call sends both requests: the first in the old language, the second in the new
    // one.
    ASSERT_EQ(configRequests(), 2);
    EXPECT_TRUE(sim->requests()[1].target.contains(QStringLiteral("&lang=zh_hans&")));
    EXPECT_EQ(config().value("currentLang"), QStringLiteral("zh_hans"));
}

TEST_F(RemoteConfigTest, AnswerModificationTimeOfConfigurationMarksOrRefreshes) {
    startBackend();
    ASSERT_EQ(runTask(config().refresh()), std::nullopt);
    // Moved on by a minute so that a renewed fetch mark can be told from the first one.
    Instant now = freshness().now() + minutes{1};
    freshness().setClock([&now] { return now; });
    const Instant fetched = *freshness().fetchedAt(QStringLiteral("config"));
    // Lets an unrelated request bring the modification time of the configuration, since such times
    // are taken from an ordinary answer's "last_modified" object.
    const auto answerWith = [&](Instant t) {
        sim->setFault(QStringLiteral("/x"), sim::Fault{.status = 200, .body = QJsonDocument(QJsonObject{
            {"status", "ok"}, {"last_modified", QJsonObject{{"config", QString::number(toEpochMs(t))}}}}).toJson(QJsonDocument::Compact)});
        runTask(root().api.sendGetRequest(QStringLiteral("/x"), GetOptions{.rawBody = true}));
    };
    answerWith(fetched - seconds{10}); // not later than the fetch: counts as a fresh fetch
    EXPECT_EQ(*freshness().fetchedAt(QStringLiteral("config")), now);
    EXPECT_EQ(configRequests(), 1);
    // The mark now stands at now, so a time ten seconds after it makes the configuration stale.
    answerWith(now + seconds{10}); // later: a refresh starts, through the root's wiring
    EXPECT_TRUE(waitUntil([&] { return configRequests() == 2; }));
    // The refresh ends before the application it works in does.
    EXPECT_TRUE(waitUntil([&] { return !freshness().inFlight(QStringLiteral("config")); }));
}

TEST_F(RemoteConfigTest, HostStateChoiceAndSavedLists) {
    HostState &hosts = this->hosts();
    AnalyticsService &analytics = root().analytics;
    hosts.setApiHost(QStringLiteral("https://h1"));
    // Setting the same host again must not report a second choice; the count below stays at one.
    hosts.setApiHost(QStringLiteral("https://h1"));
    int chosen = 0;
    for (const QJsonObject &e : analyticsEvents()) chosen += e.value("event").toString() == QLatin1String("chosen_domain");
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(analytics.defaultEventParameters().value("host").toString(), QStringLiteral("https://h1"));

    root().prefs.setValue(QStringLiteral("hostList"), QStringList{"https://p1", "https://p2"});
    root().prefs.setValue(QStringLiteral("needleList"), QStringList{"https://n1"});
    storeValue(QStringLiteral("needleList"), QStringLiteral("[]"));
    // Set before loading, to show that an empty list in secure storage does not replace what is
    // already there.
    hosts.setSavedNeedles({QStringLiteral("https://kept")});
    runTask(hosts.loadSavedHostLists());
    EXPECT_EQ(hosts.savedHosts(), QStringList({"https://p1", "https://p2"})); // secure value absent: preferences
    EXPECT_EQ(hosts.savedNeedles(), QStringList({"https://kept"}));          // empty secure list: unchanged
    EXPECT_EQ(hosts.candidateHosts(), hosts.savedHosts());                   // copied at first read

    hosts.updateTestHubProperty();
    EXPECT_FALSE(hosts.apiHostInList());
    root().prefs.setValue(QStringLiteral("host"), QStringLiteral("https://pinned"));
    hosts.updateTestHubProperty();
    EXPECT_EQ(analytics.defaultEventParameters().value("test_hub").toString(), QStringLiteral("https://pinned"));
    hosts.updateTestHubProperty(QStringLiteral("https://p2"));
    EXPECT_TRUE(hosts.apiHostInList());
    // Accepts both ways of having no value: an invalid variant or a null one.
    EXPECT_FALSE(analytics.defaultEventParameters().value("test_hub").isValid() &&
                 !analytics.defaultEventParameters().value("test_hub").isNull());
}

} // namespace
} // namespace vesk::test
