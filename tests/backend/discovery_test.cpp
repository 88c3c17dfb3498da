// Host discovery against several simulated hosts on loopback.
#include "app/backend/fallbackpages.h"
#include "app/backend/countrystate.h"
#include "app/backend/hostdiscovery.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/deploymentsettings.h"
#include "sim/backend/simfallbackpages.h"
#include "translatedbackendtest.h"
#include "sim/backend/simhostfarm.h"

#include <QCoro/QCoroTimer>
#include <QScopeGuard>
#include <QSslConfiguration>

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

using sim::HostBehaviour;

// Fixture for runs over hosts that each test lists itself, as saved hosts, as table entries or as
// the "host" preference. discover() starts a run and waits for its end, so the lists, probe
// records and reports can be read straight afterwards.
class DiscoveryTest : public TranslatedBackendTest {
protected:
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        // Only the hosts a test names, and bounds short enough for hanging peers.
        DiscoverySettings &settings = discovery().settings();
        settings.heartbeatTimeout = 1500ms;
        settings.pageTimeout = 1500ms;
        settings.tables = DiscoveryTables{};
    }

    HostDiscovery &discovery() { return root().discovery; }
    HostState &hosts() { return root().hosts; }
    DiscoveryTables &tables() { return discovery().settings().tables; }

    // failures has a value just when the run failed, which keeps a run without failure apart from
    // a failed one whose list is empty.
    struct Outcome {
        int chosen = 0;
        QString chosenHost; // the host when the run chose it; later work may move on
        std::optional<QList<QVariantMap>> failures;
    };
    // The run's decision, then its end (its report included).
    Outcome discover(DiscoverOptions options = {}) {
        Outcome outcome;
        const std::shared_ptr<DiscoveryRun> run = discovery().startDiscovery(std::move(options));
        // The host as the decision leaves it: by the time the awaited decision
        // is read, the run's report may have moved the client on already.
        QString hostAtDecision = hosts().apiHost();
        // The value read above covers a run that decided before this connection existed; the
        // handler covers a later decision.
        const QMetaObject::Connection reading =
            QObject::connect(run.get(), &DiscoveryRun::decidedSignal, run.get(), [&] { hostAtDecision = hosts().apiHost(); });
        const DiscoveryOutcome decided = runTask(run->decision());
        // The handler writes to a local through a reference, and the run is shared and may outlive
        // this call, so it is cut off as soon as the decision is known.
        QObject::disconnect(reading);
        if (decided.chosen()) {
            outcome.chosen = 1;
            outcome.chosenHost = hostAtDecision;
        }
        if (decided.failed()) outcome.failures = decided.failures;
        // The decision comes before the report is sent. Waiting for the end lets a test read what
        // the winner received.
        runTask(run->finished());
        return outcome;
    }

    // Later matches overwrite earlier ones, so the last report wins. The result is an empty object
    // when the host got none. The target is matched by its prefix, so a query after the path does
    // not matter.
    static QJsonObject lastReport(sim::SimBackend &host) {
        QJsonObject body;
        for (const auto &r : host.requests())
            if (r.target.startsWith(QStringLiteral("/api/v2/domain/report"))) body = QJsonDocument::fromJson(r.body.toUtf8()).object();
        return body;
    }

    // Reads the list back from secure storage and not from HostState, to show that it was really
    // written. A key without a value gives an empty list.
    QStringList storedList(const QString &key) {
        const auto value = runTask(root().secure.readJson(key));
        QStringList out;
        if (value)
            for (const auto &v : value->toArray()) out << v.toString();
        return out;
    }
};

// Three groups are set up: saved hosts 0 and 1, channel hosts 2, 3 and 4, built-in hosts 3 and 5.
// The saved group fails as a whole, so the run goes on to the channel group. There 2 answers
// without a mark and 3 is held back by 400 ms, so 4 wins, and the built-in group is not started.
TEST_F(DiscoveryTest, GroupsInOrderFirstMarkWinsAndFailuresAreReported) {
    sim::SimHostFarm farm(6);
    farm.setBehaviour(0, HostBehaviour::NoMark);
    farm.setBehaviour(1, HostBehaviour::Refuse);
    farm.setBehaviour(2, HostBehaviour::Html);
    farm.setBehaviour(3, HostBehaviour::Answer, 400);
    farm.setBehaviour(4, HostBehaviour::Answer);
    farm.setBehaviour(5, HostBehaviour::Answer);
    hosts().setSavedHosts({farm.baseUrl(0), farm.baseUrl(1)});
    tables().channelHosts.insert(QStringLiteral("seo"), {farm.baseUrl(2), farm.baseUrl(3), farm.baseUrl(4)});
    tables().builtinHosts = {farm.baseUrl(3), farm.baseUrl(5)};

    const Outcome outcome = discover();

    HostState &hs = hosts();
    // One choice and no failure list: a group that failed on the way does not make the run a
    // failure.
    EXPECT_EQ(outcome.chosen, 1);
    EXPECT_FALSE(outcome.failures.has_value());
    EXPECT_EQ(hs.apiHost(), farm.baseUrl(4)); // the fastest of the channel group
    EXPECT_TRUE(hs.hostChosen());
    // Saved, channel, and then nothing more: the run ended with the channel group.
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(farm.heartbeats(i), 1) << i;
    EXPECT_EQ(farm.heartbeats(5), 0);
    // Candidates are kept in group order. Host 5 is missing because its group was not reached.
    EXPECT_EQ(hs.candidateHosts(), (QStringList{farm.baseUrl(0), farm.baseUrl(1), farm.baseUrl(2), farm.baseUrl(3), farm.baseUrl(4)}));
    EXPECT_TRUE(hs.savedHosts().contains(farm.baseUrl(4)));
    EXPECT_TRUE(storedList(QStringLiteral("hostList")).contains(farm.baseUrl(4)));

    // An answer without "mark" ends as a failed record with a duration.
    const QVariantMap noMark = *hs.probeRecord(farm.baseUrl(0));
    EXPECT_EQ(noMark.value("status").toInt(), -1);
    EXPECT_EQ(hs.probeRecord(farm.baseUrl(4))->value("status").toInt(), 1);

    // The report went to the winner, listing the failures in order.
    const QJsonObject report = lastReport(farm.host(4));
    ASSERT_FALSE(report.isEmpty());
    const QJsonArray invalid = report.value("hub_invalid").toArray();
    // Hosts 0, 1 and 2. Host 3 was merely slower than the winner and must not be reported as
    // invalid.
    ASSERT_EQ(invalid.size(), 3);
    EXPECT_EQ(invalid.at(0).toString(), farm.baseUrl(0));
    EXPECT_EQ(invalid.at(1).toString(), farm.baseUrl(1));
    EXPECT_EQ(invalid.at(2).toString(), farm.baseUrl(2));
    // The report's arrays run in parallel, one position per failed host. Host 0 did answer, so
    // there is no transport error to name and its places hold null, which keeps the entries of
    // host 1 at position 1.
    EXPECT_TRUE(report.value("msg").toArray().at(0).isNull());
    EXPECT_TRUE(report.value("error_code").toArray().at(0).isNull());
    EXPECT_EQ(report.value("error_code").toArray().at(1).toString(), QStringLiteral("error_7400"));
    EXPECT_EQ(report.value("error_type").toArray().at(1).toString(), QStringLiteral("ClientException"));
    const QString msg = report.value("msg").toArray().at(1).toString();
    EXPECT_FALSE(msg.isEmpty());
    // The error text may quote the address of the request, and the signature in its query must not
    // go out with the report.
    EXPECT_FALSE(msg.contains(QStringLiteral("sign="))) << msg.toStdString();
    EXPECT_TRUE(report.contains("device_model"));
    EXPECT_TRUE(report.contains("device_os_version"));
    EXPECT_FALSE(report.contains("token"));
}

// Only the service's answer (with its mark) may set the country: whatever
// else answers on a host's address (a portal, a stranger) may not.
TEST_F(DiscoveryTest, OnlyAMarkedHeartbeatSetsTheCountry) {
    // Host 0 offers JP without a mark, and host 1 answers normally.
    sim::SimHostFarm farm(2);
    farm.setBehaviour(0, HostBehaviour::NoMark);
    farm.host(0).setFixture(QStringLiteral("heartbeat"), QJsonObject{{"status", "ok"}, {"country_code", "JP"}});
    CountryState &country = root().country;
    // The country is on automatic and empty, so a heartbeat is free to set it. Otherwise the empty
    // result for host 0 would prove nothing.
    country.setCountryAuto(true);
    country.setCountryCode(QString());
    runTask(discovery().probeHost(farm.baseUrl(0)));
    EXPECT_EQ(country.currentCountryCode(), QString());
    runTask(discovery().probeHost(farm.baseUrl(1)));
    // The counter-check: the same call on a marked answer does set the country.
    EXPECT_EQ(country.currentCountryCode(), QStringLiteral("US"));
}

// Three hosts hang and one answers. Were the heartbeats sent one after another, the fourth would
// have to wait for three time-outs of 1500 ms.
TEST_F(DiscoveryTest, HeartbeatsOfAGroupRunTogether) {
    sim::SimHostFarm farm(4);
    for (int i = 0; i < 3; ++i) farm.setBehaviour(i, HostBehaviour::Hang);
    farm.setBehaviour(3, HostBehaviour::Answer);
    tables().builtinHosts = farm.baseUrls();
    bool done = false;
    // The coroutine takes its references as parameters and captures nothing. The lambda is a
    // temporary that is gone after this statement, along with any captures, while parameters live
    // in the coroutine's own frame.
    auto run = [](HostDiscovery &d, bool &flag) -> QCoro::Task<> {
        const std::shared_ptr<DiscoveryRun> run = d.startDiscovery({});
        VESK_AWAIT(run->finished());
        flag = true;
    }(discovery(), done);
    // Every host of the group got its heartbeat while the hanging ones still hang.
    EXPECT_TRUE(waitUntil([&] { return farm.totalHeartbeats() == 4; }));
    // The total of four was reached before the run ended, so no heartbeat waited for another
    // host's time-out.
    EXPECT_FALSE(done);
    EXPECT_TRUE(waitUntil([&] { return hosts().hostChosen(); }));
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(hosts().apiHost(), farm.baseUrl(3));
}

// The winner's answer to the report carries a new list of hosts, which takes the place of the
// saved one. It is tried with the current host in that list and without it.
TEST_F(DiscoveryTest, HubListReplacesTheSavedList) {
    // Reported hosts are https base URLs only: the farm serves TLS.
    const QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    // The farm's certificate is accepted through the default TLS configuration, which is global to
    // the process. The earlier one is therefore kept, and the guard puts it back however the test
    // ends.
    installExtraRootCertificate(root().settings, {});
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(trust); });
    sim::SimHostFarm farm(3, /*tls=*/true);
    sim::SimHostFarm plain(1);
    HostState &hs = hosts();
    struct Case {
        const char *name;
        bool currentInHub;
    } cases[] = {{"hub holds the current host", true}, {"hub without the current host", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one HostState, so the choice and the lists of the first must not reach
        // the second.
        hs.reset();
        hs.setSavedHosts({farm.baseUrl(0)});
        hs.setSavedNeedles({QStringLiteral("https://old.example/needle")});
        const QStringList hub = c.currentInHub ? QStringList{farm.baseUrl(1), farm.baseUrl(0)} : QStringList{farm.baseUrl(1), farm.baseUrl(2)};
        // The reported list is made untidy on purpose: a null, a plain http host and a repeat of
        // the first entry. With hosts 1 and 0 in the hub it reads 1, null, plain, 0, 1, and just 1
        // and 0 may remain.
        farm.host(0).setFixture(QStringLiteral("domain-report"),
                                QJsonObject{{"status", "ok"},
                                            {"hub", QJsonArray{hub.at(0), QJsonValue(), plain.baseUrl(0), hub.at(1), hub.at(0)}},
                                            {"needle", QJsonArray{"https://new.example/needle"}}});
        // The run settles on the saved host; the reported hosts are probed after it.
        EXPECT_EQ(discover().chosenHost, farm.baseUrl(0));
        EXPECT_EQ(hs.needles(), QStringList{QStringLiteral("https://new.example/needle")});
        EXPECT_EQ(storedList(QStringLiteral("needleList")), QStringList{QStringLiteral("https://new.example/needle")});
        // Once a reported host answers, the lists are exactly the hub list.
        const QStringList expected = hub;
        // The lists are replaced after the run's end, once a reported host has answered, hence the
        // wait. Copies are sorted because the order is not part of the check. The candidates are
        // compared only where the hub leaves out the current host.
        EXPECT_TRUE(waitUntil([&] {
            QStringList saved = hs.savedHosts(), cands = hs.candidateHosts();
            saved.sort();
            cands.sort();
            QStringList want = expected;
            want.sort();
            return saved == want && (c.currentInHub || cands == want);
        }));
    }
}

// One host for each way to fail. Host 1 stands in both the saved and the built-in group, which
// shows that a repeat is neither listed nor counted twice.
TEST_F(DiscoveryTest, AllHostsDownGivesTheFailureSummary) {
    sim::SimHostFarm farm(4);
    farm.setBehaviour(0, HostBehaviour::Hang);
    farm.setBehaviour(1, HostBehaviour::Refuse);
    farm.setBehaviour(2, HostBehaviour::NoMark);
    farm.setBehaviour(3, HostBehaviour::Html);
    hosts().setSavedHosts({farm.baseUrl(0), farm.baseUrl(1)});
    tables().builtinHosts = {farm.baseUrl(1), farm.baseUrl(2), farm.baseUrl(3)};

    const Outcome outcome = discover();

    HostState &hs = hosts();
    EXPECT_FALSE(hs.hostChosen());
    EXPECT_EQ(hs.apiHost(), farm.baseUrl(0)); // the first candidate, as a last resort
    EXPECT_EQ(hs.candidateHosts().count(farm.baseUrl(1)), 1); // failed once, not probed again
    ASSERT_TRUE(outcome.failures.has_value());
    // Four failures become two entries: one for hosts 0 and 1, which gave no answer, and one for
    // hosts 2 and 3, which answered without a mark.
    ASSERT_EQ(outcome.failures->size(), 2);
    const auto message = [&](int i) { return outcome.failures->at(i).value("error").toMap().value("message").toString(); };
    // One time-out and one refused connection; two answers without "mark".
    EXPECT_EQ(message(0), text(QStringLiteral("error_9408")) + QStringLiteral("1, 74001"));
    EXPECT_EQ(message(1), text(QStringLiteral("error_9500")) + QStringLiteral("2"));
    // An entry names the first host of its kind, here host 2 ahead of host 3.
    EXPECT_EQ(outcome.failures->at(1).value("host").toString(), farm.baseUrl(2));
}

// The "host" preference is a last resort outside the groups. The run still reports its failures,
// and the pinned host is taken up afterwards, hence the wait after discover() has returned.
TEST_F(DiscoveryTest, PinnedHostIsTriedWhenNothingElseAnswers) {
    sim::SimHostFarm farm(2);
    farm.setBehaviour(0, HostBehaviour::Refuse);
    hosts().setSavedHosts({farm.baseUrl(0)});
    root().prefs.setValue(QStringLiteral("host"), farm.baseUrl(1));
    const Outcome outcome = discover();
    ASSERT_TRUE(outcome.failures.has_value());
    EXPECT_TRUE(waitUntil([this] { return hosts().hostChosen(); }));
    EXPECT_EQ(hosts().apiHost(), farm.baseUrl(1));
}

// The periodic check is throttled, and with no earlier run to measure from it does nothing.
TEST_F(DiscoveryTest, ThrottledCheckBeforeAnyRunIsSkipped) {
    sim::SimHostFarm farm(1);
    hosts().setSavedHosts({farm.baseUrl(0)});
    discovery().startPeriodicHostCheck();
    QCoreApplication::processEvents();
    // Gives an unwanted heartbeat time to arrive, as a count of zero read at once would prove
    // little.
    runTask(QCoro::sleepFor(200ms));
    EXPECT_EQ(farm.heartbeats(0), 0);
    // A run without a throttle goes ahead.
    discover();
    EXPECT_EQ(farm.heartbeats(0), 1);
}

// No saved, channel or built-in hosts are named, so the run has to get its hosts from the pages.
// Most of the pages are unusable in some way, and none of them may keep the run from the one host
// that answers.
TEST_F(DiscoveryTest, FallbackPagesYieldOnlyHttpsHosts) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    installExtraRootCertificate(root().settings, {});
    sim::SimHostFarm farm(2, /*tls=*/true);
    farm.setBehaviour(0, HostBehaviour::Hang);
    sim::SimHostFarm plain(1);
    const QByteArray key = root().settings.appKey();
    ASSERT_EQ(key.size(), 32);
    sim::SimPageServer pages;
    ASSERT_TRUE(pages.listen());
    // As long as the real key, so this page fails in the deciphering and not on the key's length.
    QByteArray wrongKey(32, 'k');
    // Puts 4 MiB of filler in front of a well-formed block, to try the run on an oversized page.
    QByteArray giant(4 * 1024 * 1024, 'x');
    giant += sim::buildFallbackPage(sim::encipherHostList({farm.baseUrl(1)}, key)).toUtf8();
    // Lists a host that hangs, a plain http host and a good one, so the good one has to win past
    // both.
    pages.setPage("/one", sim::buildFallbackPage(sim::encipherHostList({farm.baseUrl(0), plain.baseUrl(0), farm.baseUrl(1)}, key)).toUtf8());
    pages.setPage("/none", "<html><body>nothing here</body></html>");
    pages.setPage("/wrong", sim::buildFallbackPage(sim::encipherHostList({farm.baseUrl(1)}, wrongKey)).toUtf8());
    pages.setPage("/broken", sim::buildFallbackPage(QStringLiteral("%%%not base64%%%")).toUtf8());
    pages.setPage("/giant", giant);
    // Does not finish its answer, so the page time-out of 1500 ms from SetUp() bounds the wait for
    // it.
    pages.setHang("/hang");
    tables().fallbackPages = {pages.url("/one"), pages.url("/none"), pages.url("/wrong"), pages.url("/broken"), pages.url("/giant"), pages.url("/hang")};

    const Outcome outcome = discover();

    HostState &hs = hosts();
    EXPECT_EQ(outcome.chosen, 1);
    EXPECT_EQ(hs.apiHost(), farm.baseUrl(1));
    EXPECT_FALSE(hs.candidateHosts().contains(plain.baseUrl(0)));
    // The plain host is dropped when the page is read, before any request is made to it.
    EXPECT_EQ(plain.heartbeats(0), 0);
    EXPECT_EQ(farm.heartbeats(1), 1); // on two pages, probed once
    QSslConfiguration::setDefaultConfiguration(saved);
}

// For the tests below that use TEST and so have no root() to take the settings from.
DeploymentSettings deploymentSettings() { return DeploymentSettings::load(DeploymentSettings::defaultPath()); }

// Reads pages directly, without a run or a server. The hosts must come out in page order: two
// blocks with a, b and then b, f give a, b, f, the repeat keeping its first place.
TEST(FallbackPage, ExtractionCleaningAndDeciphering) {
    const QByteArray key = deploymentSettings().appKey();
    ASSERT_EQ(key.size(), 32);
    const QString good = sim::encipherHostList({"https://a.example", "https://b.example:8443"}, key);
    struct Case {
        const char *name;
        QString page;
        QStringList hosts;
    } cases[] = {
        {"plain block", sim::buildFallbackPage(good, false), {"https://a.example", "https://b.example:8443"}},
        {"block inside html with entities and escapes", sim::buildFallbackPage(good, true), {"https://a.example", "https://b.example:8443"}},
        {"no markers", QStringLiteral("<html>") + good + QStringLiteral("</html>"), {}},
        {"wrong key", sim::buildFallbackPage(sim::encipherHostList({"https://a.example"}, QByteArray(32, 'z'))), {}},
        {"broken base64", sim::buildFallbackPage(QStringLiteral("!!!!")), {}},
        {"plain-text and odd hosts dropped",
         sim::buildFallbackPage(sim::encipherHostList({"http://c.example", "https://d.example/path", "javascript:x", "https://e.example"}, key)),
         {"https://e.example"}},
        {"two blocks, duplicates once",
         sim::buildFallbackPage(good) + sim::buildFallbackPage(sim::encipherHostList({"https://b.example:8443", "https://f.example"}, key)),
         {"https://a.example", "https://b.example:8443", "https://f.example"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fallbackPageHosts(c.page, key), c.hosts);
    }
    // Pins both markers as literals. The extraction finds a block by them, so a page written with
    // other markers gives no hosts, as the case without markers shows.
    EXPECT_EQ(fallbackPageStartMarker(), QStringLiteral("cW9ybmVlZGxl"));
    EXPECT_EQ(fallbackPageEndMarker(), QStringLiteral("L3Fvcm5lZWRsZQ"));
}

TEST(FailureSummary, RepresentativesAndCounts) {
    // Builds a probe failure as a transport error leaves it, with the raw error beside its text
    // and code. The code also stands in for the message, so the expected strings need no
    // translation.
    auto failure = [](const QString &type, const QString &text, const QString &code) {
        return QVariantMap{{"host", "https://h"},
                           {"error", QVariantMap{{"raw", QVariant::fromValue(ApiTransportError{type, text, true})},
                                                 {"reason", text},
                                                 {"message", code},
                                                 {"error_code", code}}}};
    };
    const QVariantMap t9408 = failure("TimeoutException", "TimeoutException after 60000 ms", "error_9408");
    const QVariantMap t7408 = failure("ClientException", "ClientException: Connection timed out", "error_7408");
    const QVariantMap t7400 = failure("ClientException", "ClientException: Connection refused", "error_7400");
    const QVariantMap t9502 = failure("HandshakeException", "HandshakeException: bad certificate", "error_9502");
    // An answer without a mark has no raw error, and that sets it apart from the transport
    // failures.
    const QVariantMap noMark{{"host", "https://h"}, {"error", QVariantMap{{"message", "error_9500"}}}};
    // A single kind of failure is shown without a count: two time-outs give plain "error_9408".
    // With several kinds, each code gets its count. Three 9408, two 7408 and one 7400 give
    // "error_9408" and "3", then "7408" and "2", then "7400" and "1", joined as "error_94083,
    // 74082, 74001".
    struct Case {
        const char *name;
        QList<QVariantMap> results;
        QStringList messages;
    } cases[] = {
        {"only time-outs", {t9408, t9408}, {"error_9408"}},
        {"7408 over 7400", {t7408, t7400, t7408}, {"error_74082, 74001"}},
        {"9408 with both client kinds", {t9408, t7408, t9408, t7400, t9408, t7408}, {"error_94083, 74082, 74001"}},
        {"TLS and answers without mark", {t9502, noMark}, {"error_95021, 95001"}},
        {"nothing", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        // Collects one message per summary entry, so the comparison covers the number of entries
        // and their order too.
        for (const QVariantMap &m : buildFailureSummary(c.results)) got << m.value("error").toMap().value("message").toString();
        EXPECT_EQ(got, c.messages);
    }
}

// Hosts that answered come first, by duration, then those without a record, and failed ones last.
TEST_F(DiscoveryTest, SortHostsByProbe) {
    HostState &hs = hosts();
    // Given the shortest duration on purpose: sorted by time alone, the failed host would lead the
    // list.
    hs.setProbeRecord("failed", {{"status", -1}, {"duration", 50}});
    hs.setProbeRecord("slow", {{"status", 1}, {"duration", 300}});
    hs.setProbeRecord("fast", {{"status", 1}, {"duration", 120}});
    QStringList list{"untested", "failed", "slow", "fast"};
    discovery().sortHostsByProbe(list);
    EXPECT_EQ(list, (QStringList{"fast", "slow", "untested", "failed"}));
}

} // namespace
} // namespace vesk::test

namespace vesk::test {
namespace {

// Ties the stored page to the key in the deployment settings. If the key changes, the page has to
// be enciphered anew, or this gives an empty list.
TEST(FallbackPage, FixturePageUnderTheTestKey) {
    QFile file(sim::SimBackend::defaultDataDir() + QStringLiteral("/fallback-page.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(fallbackPageHosts(QString::fromUtf8(file.readAll()), deploymentSettings().appKey()),
              (QStringList{QStringLiteral("https://127.0.0.1:8443"), QStringLiteral("https://localhost:8444")}));
}

// Guards the shape of the shipped tables, so an entry lost or added by accident shows up here.
TEST(DiscoveryTables, DeploymentSettingsHoldTheBuiltInTables) {
    const DiscoveryTables tables = DiscoveryTables::fromDeploymentSettings(deploymentSettings());
    EXPECT_EQ(tables.channelHosts.value(QStringLiteral("seo")).size(), 3);
    // An assertion, because constFirst() below must not be called on an empty list.
    ASSERT_EQ(tables.builtinHosts.size(), 9);
    // The first built-in host is also the second one of the "seo" channel, so the two tables
    // overlap and have to be changed together.
    EXPECT_EQ(tables.builtinHosts.constFirst(), tables.channelHosts.value(QStringLiteral("seo")).at(1));
    EXPECT_EQ(tables.fallbackPages.size(), 5);
}

} // namespace
} // namespace vesk::test
