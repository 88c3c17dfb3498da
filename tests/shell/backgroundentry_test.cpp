/*
 * Runs the root's background entry against two local simulated backends, on a clock that stands
 * still until a test moves it. A run leaves its traces in three places, which the tests read back:
 * an event in the analytics sink, the configuration requests logged by the backends, and the
 * preferences. The first backend fails its configuration requests throughout, so a refresh can
 * succeed only by going on to the second. The last test sends no run and looks just at the host
 * list the entry puts together from the chosen, pinned and saved hosts.
 */
#include "app/shell/backgroundentry.h"
#include "support/backendtest.h"
#include "support/signedinuser.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {
// The root's background entry with its services set up, on a clock the test
// moves, and two simulated backends as the saved hosts: the first fails every
// configuration request, the second answers it.
class BackgroundTest : public ::testing::Test {
protected:
    // The backends must be listening before their base URLs are saved as hosts. A failed assertion
    // here ends the set-up, and the test body is then skipped.
    void SetUp() override {
        CompositionRoot &r = *world;
        r.context.setApp(QStringLiteral("vesk"));
        r.context.setDeviceId(QStringLiteral("0123456789abcdef0123456789abcdef"));
        for (auto &s : sims) {
            s = std::make_unique<sim::SimBackend>();
            ASSERT_TRUE(s->listen());
        }
        sim::Fault failing;
        failing.status = 500;
        sims[0]->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), failing);
        r.hosts.setSavedHosts({sims[0]->baseUrl(), sims[1]->baseUrl()});
        r.servicesSetUp.complete();
        // The lambda reads the member at each call, so a test that assigns to now moves the
        // entry's clock without setting it again.
        r.background.setClock([this] { return now; });
    }
    void TearDown() override {
        for (auto &s : sims) s.reset();
    }

    BackgroundEntry &background() { return world->background; }
    // The parameters of every recorded run, in order.
    QList<QVariantMap> runs() const {
        QList<QVariantMap> out;
        for (const auto &e : world.sink->events)
            if (e.name == QLatin1String("scheduled_process_run")) out << e.params;
        return out;
    }
    // "<host> <state>" of every configuration request, host by host.
    QStringList tried() const {
        // Entries are grouped by backend, not by time of arrival. A backend asked twice gives two
        // entries, so a repeated request shows up as a longer list.
        QStringList out;
        for (const auto &s : sims)
            for (const auto &r : s->requests())
                if (r.target.contains(QLatin1String("cmd=const")))
                    out << s->baseUrl() + QLatin1Char(' ') + QUrlQuery(QUrl(r.target).query()).queryItemValue(QStringLiteral("state"));
        return out;
    }

    TestRoot world;
    std::unique_ptr<sim::SimBackend> sims[2];
    // The odd seconds and milliseconds show that last_run is given to the minute: 10:30:15.250 is
    // reported as 10:30.
    QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(10, 30, 15, 250));
};
} // namespace

// The first run has nothing to measure from, so it reports a duration of 0 and an empty last_run.
// The second reports the time since the first and the moment the first was made.
TEST_F(BackgroundTest, RecordsEachRunOfAKind) {
    runTask(background().recordScheduledRun("background", "headless"));
    auto events = runs();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("value"), true);
    EXPECT_EQ(events[0].value("type"), "background - headless");
    EXPECT_EQ(events[0].value("duration"), 0);
    EXPECT_EQ(events[0].value("last_run"), "");
    // 450 seconds are seven and a half minutes, which are reported as 7: the duration counts whole
    // minutes.
    now = now.addSecs(7 * 60 + 30);
    runTask(background().recordScheduledRun("background", ""));
    events = runs();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].value("value"), false);
    EXPECT_EQ(events[1].value("type"), "background ");
    EXPECT_EQ(events[1].value("duration"), 7);
    EXPECT_EQ(events[1].value("last_run"), "2026-01-02 10:30");
}

// Every case records its run and stores its time, whether or not a configuration is due; only the
// requests and the outcome differ.
TEST_F(BackgroundTest, HeadlessRunRefreshesFromTheHostsInTurnOnlyWhenDueAndSaysWhetherOneAnswered) {
    struct Case {
        const char *name;
        QString nextConfig;
        bool tries;
        bool secondFails;
        BackgroundRunOutcome outcome;
    } cases[] = {
        {"due", {}, true, false, BackgroundRunOutcome::Refreshed},
        {"not due", "2026-01-02 11:00:00.000", false, false, BackgroundRunOutcome::NotDue},
        // Last: the second host stays failing.
        {"due, no host answers", {}, true, true, BackgroundRunOutcome::NoHostAnswered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences &prefs = world->prefs;
        // Without this, the next due time and last run stored by one case would decide the next
        // one.
        for (const QString &key : prefs.keys()) prefs.remove(key);
        world.sink->events.clear();
        for (auto &s : sims) s->clearRequests();
        if (!c.nextConfig.isEmpty()) prefs.setValue("nextConfig", c.nextConfig);
        if (c.secondFails) {
            sim::Fault failing;
            failing.status = 500;
            sims[1]->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), failing);
        }
        EXPECT_EQ(runTask(background().runBackgroundRefresh("background")), c.outcome);
        EXPECT_TRUE(background().backgroundMode());
        EXPECT_EQ(background().configInterval(), 30);
        const auto events = runs();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events[0].value("type").toString(), "background - headless");
        // Both backends appear once each: the first answers 500 and is not tried again, and the
        // refresh goes on to the second.
        const QStringList expected =
            c.tries ? QStringList{sims[0]->baseUrl() + " bh", sims[1]->baseUrl() + " bh"} : QStringList{};
        EXPECT_EQ(tried(), expected);
        EXPECT_TRUE(prefs.contains("backgroundLastRun"));
    }
}

TEST_F(BackgroundTest, AHeadlessRunSchedulesTheConfiguredNotificationsOnceConsentWasGiven) {
    world->notifications.setClock([this] { return now.toUTC(); });
    // Set on the second backend because the first never delivers a configuration.
    sims[1]->setConfigValue(QStringLiteral("notification_list"), QStringLiteral(R"([{"id":1,"title":"A"}])"));
    world->prefs.setValue("privacyPolicyAgreed", true);
    // Checked beforehand so that the later true can only come from the headless run.
    ASSERT_FALSE(world->notifications.initialised());
    runTask(background().runBackgroundRefresh("background"));
    EXPECT_TRUE(world->notifications.initialised());
    ASSERT_TRUE(waitUntil([&] { return world->notifications.pending().size() == 1; }));
    EXPECT_EQ(world->notifications.pending().first().title, QStringLiteral("A"));
}

// The hosts asked, in order and each once: the chosen host, the pinned host
// for an administrator only, then the saved hosts; never the order discovery
// left its working list in.
TEST_F(BackgroundTest, HostsAreAskedChosenFirstThenPinnedForAdministratorsThenSaved) {
    const QString chosen = QStringLiteral("https://chosen.vesk.test");
    const QString pinned = QStringLiteral("https://pinned.vesk.test");
    const QString a = QStringLiteral("https://a.vesk.test"), b = QStringLiteral("https://b.vesk.test");
    struct Case {
        const char *name;
        QString apiHost;
        bool admin;
        QStringList expected;
    } cases[] = {
        {"chosen, not an administrator", chosen, false, {chosen, a, b}},
        {"chosen, administrator", chosen, true, {chosen, pinned, a, b}},
        {"none chosen, administrator", {}, true, {pinned, a, b}},
        {"chosen is a saved one", a, false, {a, b}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world->hosts.reset();
        world->hosts.setSavedHosts({a, b, a});
        // The working list has the saved hosts in reverse and one more, so a result built from it
        // would differ in order and length.
        world->hosts.setCandidateHosts({b, a, QStringLiteral("https://discovered.vesk.test")});
        if (!c.apiHost.isEmpty()) world->hosts.setApiHost(c.apiHost);
        // The pinned host is stored for every case, so only the administrator flag decides whether
        // it is asked.
        world->prefs.setValue("host", pinned);
        world->account.setCurrentUser(signedInUser(QStringLiteral("vip"), QStringLiteral("tok"), c.admin));
        EXPECT_EQ(background().refreshHosts(), c.expected);
    }
}
