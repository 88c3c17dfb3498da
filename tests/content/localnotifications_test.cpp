// The configured notifications of the running application: planned after
// each applied configuration, shown through the notifier, remembered in the
// preferences, and tapped.
#include "app/content/localnotifications.h"
#include "app/foundation/apitext.h"
#include "app/foundation/logsink.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {

// Plans configured notifications in a test root whose clock reads `now`, and checks what becomes
// pending, what is logged and what is remembered under this key. An applied configuration carries
// the list; one-off entries are stored as false and logged as shown, delayed ones are stored as
// true and planned again each time. Fire times are worked out from the recorded launch, so a test
// sets the launch time before it configures.
const QString kStored = QStringLiteral("storedNotifications");

// The root with consent given and the notifications initialised, its clock
// standing still at `now`.
class LocalNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    // Called again within a test, it replaces the root, so the next case begins with no stored
    // ids, no launch time and no events.
    void start() {
        // What came due while away shows on the application's return: the
        // root follows the test's application.
        TestRoot::Options options;
        options.application = qGuiApp;
        world = std::make_unique<TestRoot>(options);
        (*world)->prefs.setValue(QStringLiteral("privacyPolicyAgreed"), true);
        (*world)->notifications.setClock([this] { return now; });
        // Consent is already in the preferences here; without it, an unforced initialise() leaves
        // the notifications uninitialised and the assertion below fails.
        runTask((*world)->account.ready());
        runTask((*world)->notifications.initialise());
        ASSERT_TRUE((*world)->notifications.initialised());
    }
    // Two steps lead to the application: `world->` reaches the test root's own fakes, `(*world)->`
    // the application objects inside it.
    LocalNotifications &notifications() { return (*world)->notifications; }
    Preferences &prefs() { return (*world)->prefs; }
    void launchedAgo(qint64 ms) {
        // Counted back from `now` at the time of the call, so moving `now` later makes the launch
        // older.
        prefs().setValue(QStringLiteral("appLaunchTime"), formatUtcDateTime(fromEpochMs(now.toMSecsSinceEpoch() - ms)));
    }
    // An applied configuration plans its notifications.
    void configure(const QString &list) {
        (*world)->config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"notification_list", list}}}}}});
        QCoreApplication::processEvents(); // the planning it started has nothing to wait for
    }
    QList<qint64> pendingFromNow() {
        QList<qint64> out;
        // Measured from `now`, so the same planned moment gives a smaller number once the clock
        // has moved on.
        for (const PendingNotification &p : notifications().pending()) out << now.msecsTo(p.fireAt);
        return out;
    }
    QList<QVariantMap> events(const QString &name) {
        QList<QVariantMap> out;
        for (const auto &e : world->sink->events)
            if (e.name == name) out << e.params;
        return out;
    }
    QString stored() { return prefs().value(kStored).toString(); }

    // Fixed, so that fire times compare exactly. It is declared before `world` and so outlives the
    // root, whose clock reads it.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    std::unique_ptr<TestRoot> world;
};

TEST_F(LocalNotificationsTest, OneOffNotificationsFollowTheLaunch) {
    // The first entry aims at 35 seconds after the launch and the second 5 seconds later. Launched
    // 10 s ago, 25 and 30 remain; after 120 s both moments have passed, so they fall 5 and 10 s
    // from now; with no launch recorded the full 35 and 40 count from now.
    const struct {
        const char *name;
        std::optional<qint64> launchedAgoMs;
        QList<qint64> fromNowMs;
    } cases[] = {
        {"launched 10 s ago", 10'000, {25'000, 30'000}},
        {"launched 2 minutes ago", 120'000, {5'000, 10'000}},
        {"no launch recorded", std::nullopt, {35'000, 40'000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (c.launchedAgoMs) launchedAgo(*c.launchedAgoMs);
        // An id may be a number or a text holding one. The entry's "payload" becomes the body, and
        // its "url" becomes the payload that a tap hands back.
        configure(QStringLiteral(R"([{"id":1,"title":"A"},{"id":"2","title":"B","payload":"b","url":"faq"}])"));
        EXPECT_EQ(pendingFromNow(), c.fromNowMs);
        const QList<PendingNotification> pending = notifications().pending();
        ASSERT_EQ(pending.size(), 2);
        EXPECT_EQ(pending[1].title, QStringLiteral("B"));
        EXPECT_EQ(pending[1].body, QStringLiteral("b"));
        EXPECT_EQ(pending[1].payload, QStringLiteral("faq"));
        const QList<QVariantMap> shown = events(QStringLiteral("notification_show"));
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], (QVariantMap{{"id", 1}, {"title", "A"}}));
        EXPECT_EQ(shown[1], (QVariantMap{{"id", 2}, {"title", "B"}}));
        EXPECT_EQ(stored(), QStringLiteral(R"({"1":false,"2":false})"));

        // Applied again (a refresh, or the next start): nothing new.
        configure(QStringLiteral(R"([{"id":1,"title":"A"},{"id":"2","title":"B"}])"));
        // Both ids are stored by now, so the second pass skips them and leaves the pending ones in
        // place.
        EXPECT_EQ(events(QStringLiteral("notification_show")).size(), 2);
        EXPECT_EQ(pendingFromNow(), c.fromNowMs);
    }
}

TEST_F(LocalNotificationsTest, DelayedNotificationsCountFromTheLastLaunch) {
    launchedAgo(10'000);
    configure(QStringLiteral(R"([{"id":1,"delay_time":"2","delay_unit":"HOURS"},{"id":2,"delay_time":"2","delay_unit":"weeks"},)"
                             R"({"id":3,"delay_time":"x"},{"id":4,"delay_time":"5","delay_unit":"s"}])"));
    QList<qint64> fromLaunch;
    for (const qint64 ms : pendingFromNow()) fromLaunch << ms + 10'000;
    // An unknown unit ("weeks") counts as days, and an unreadable delay ("x") without a unit gives
    // 7 days. Entry 4 leaves nothing pending, as its 5 seconds from a launch 10 seconds ago are
    // already over, yet it is stored like the others.
    EXPECT_EQ(fromLaunch, (QList<qint64>{2 * 3600'000LL, 2 * 86400'000LL, 7 * 86400'000LL}));
    EXPECT_TRUE(events(QStringLiteral("notification_show")).isEmpty());
    EXPECT_EQ(stored(), QStringLiteral(R"({"1":true,"2":true,"3":true,"4":true})"));

    // Planned again from the same launch: cancelled first, the same moments after.
    world->notifier->cancelled.clear();
    now = now.addSecs(60);
    configure(QStringLiteral(R"([{"id":1,"delay_time":"2","delay_unit":"HOURS"}])"));
    // Every id stored as a delayed one is cancelled, including 2, 3 and 4, which the new list no
    // longer names.
    EXPECT_EQ(world->notifier->cancelled, (QList<int>{1, 2, 3, 4}));
    ASSERT_EQ(notifications().pending().size(), 1);
    // The launch is now 70 s back, so 7,200,000 - 70,000 = 7,130,000 ms remain: the planned moment
    // has not moved.
    EXPECT_EQ(now.msecsTo(notifications().pending().first().fireAt), 2 * 3600'000LL - 70'000);
}

// Timers do not count a suspend: the application's return shows what came
// due while the machine slept.
TEST_F(LocalNotificationsTest, TheApplicationsReturnShowsWhatCameDueWhileAway) {
    launchedAgo(10'000);
    configure(QStringLiteral(R"([{"id":1,"delay_time":"2","delay_unit":"HOURS"}])"));
    ASSERT_EQ(notifications().pending().size(), 1);
    // Only the test's clock jumps past the two-hour mark; no real time passes, so a timer has no
    // reason to fire, as after a suspend.
    now = now.addSecs(3 * 3600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(world->notifier->shown.isEmpty());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(waitUntil([&] { return world->notifier->shown.size() == 1; }));
}

TEST_F(LocalNotificationsTest, AnEntryOfTheWrongKindVoidsTheListAndIsLoggedByItsId) {
    QStringList logged;
    createLogger();
    setLogObserver([&](const QString &line) { logged << line; });
    launchedAgo(10'000);
    // An id from earlier shows that a rejected list leaves the stored map as it was.
    prefs().setValue(kStored, QStringLiteral(R"({"7":false})"));
    // The delay is a number here where a text is expected. That rejects the whole list, so the
    // well-formed entry 1 is not planned either.
    configure(QStringLiteral(R"([{"id":1,"title":"A"},{"id":"late-one","delay_time":2}])"));
    // The observer captures the local `logged` by reference, so it has to be taken off before the
    // test returns.
    setLogObserver({});
    EXPECT_TRUE(notifications().pending().isEmpty());
    EXPECT_TRUE(events(QStringLiteral("notification_show")).isEmpty());
    EXPECT_EQ(stored(), QStringLiteral(R"({"7":false})"));
    EXPECT_TRUE(logged.filter(QStringLiteral("late-one")).size() >= 1) << logged.join('\n').toStdString();
}

TEST_F(LocalNotificationsTest, RemoveMakesAStoredIdEligibleAgain) {
    launchedAgo(10'000);
    const QString entry = QStringLiteral(R"([{"id":3,"title":"C"}])");
    configure(entry);
    // The id is stored after the first pass, so this one adds no event.
    configure(entry);
    EXPECT_EQ(events(QStringLiteral("notification_show")).size(), 1);
    configure(QStringLiteral(R"([{"id":3,"disabled":"remove"}])"));
    // Removal erases the id altogether instead of changing its flag, which is why the next pass
    // treats it as new.
    EXPECT_EQ(stored(), QStringLiteral("{}"));
    configure(entry);
    EXPECT_EQ(events(QStringLiteral("notification_show")).size(), 2);
    EXPECT_EQ(stored(), QStringLiteral(R"({"3":false})"));
}

TEST_F(LocalNotificationsTest, AOneOffIdIsMarkedOnlyOnceItWasScheduled) {
    QStringList logged;
    createLogger();
    setLogObserver([&](const QString &line) { logged << line; });
    launchedAgo(10'000);
    // An identifier no notification can carry fails to schedule.
    const QString list = QStringLiteral(R"([{"id":"99999999999","title":"too big"},{"id":4,"title":"D"}])");
    // The id is beyond the 32-bit limit of 2,147,483,647. Unlike an entry of the wrong kind, it
    // fails alone and entry 4 is still scheduled.
    configure(list);
    EXPECT_EQ(stored(), QStringLiteral(R"({"4":false})"));
    EXPECT_EQ(events(QStringLiteral("notification_show")).size(), 1);
    configure(list); // tried again; 4 is not
    setLogObserver({});
    // One line per pass: the failed id was never stored, so the second pass tries it again.
    EXPECT_EQ(logged.filter(QStringLiteral("99999999999 cannot be scheduled")).size(), 2) << logged.join('\n').toStdString();
    EXPECT_EQ(events(QStringLiteral("notification_show")).size(), 1);
    EXPECT_EQ(stored(), QStringLiteral(R"({"4":false})"));
}

TEST_F(LocalNotificationsTest, NothingIsScheduledWhenNotificationsAreNotAllowed) {
    launchedAgo(10'000);
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        // An absent answer counts as a refusal, just like false.
        world->notifier->allowedResult = answer;
        EXPECT_FALSE(runTask(notifications().areNotificationsAllowed()));
        configure(QStringLiteral(R"([{"id":1,"title":"A"}])"));
        EXPECT_TRUE(notifications().pending().isEmpty());
        // Nothing is stored for a refused entry; a stored id would keep it from being scheduled
        // once permission is given.
        EXPECT_FALSE(prefs().contains(kStored));
    }
    // Nor before the facility is initialised, which takes consent or force.
    TestRoot fresh;
    EXPECT_FALSE(runTask(fresh->notifications.areNotificationsAllowed()));
    // This root has no consent in its preferences, so the plain call changes nothing and only the
    // forced one below initialises.
    runTask(fresh->notifications.initialise());
    EXPECT_FALSE(fresh->notifications.initialised());
    runTask(fresh->notifications.initialise(true));
    EXPECT_TRUE(runTask(fresh->notifications.areNotificationsAllowed()));
}

TEST_F(LocalNotificationsTest, ATapOpensTheAddressAndIsLogged) {
    int forward = 0;
    QObject::connect(&notifications(), &LocalNotifications::notificationTapped, [&] { ++forward; });
    world->notifier->tap(5, QString()); // no address: nothing
    world->notifier->tap(444961524, QStringLiteral("https://x.test/{{app}}"));
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("notification_click")).isEmpty(); }));
    ASSERT_EQ(world->launcher->launched.size(), 1);
    // The {{app}} placeholder is filled in before the address is opened.
    EXPECT_EQ(world->launcher->launched.first().toString(), QStringLiteral("https://x.test/vesk"));
    const QList<QVariantMap> clicks = events(QStringLiteral("notification_click"));
    ASSERT_EQ(clicks.size(), 1);
    // A tap brings only an id and an address, so the event repeats the id as its title.
    EXPECT_EQ(clicks.first(), (QVariantMap{{"id", 444961524}, {"title", 444961524}}));
    EXPECT_EQ(forward, 1);
}

TEST_F(LocalNotificationsTest, ShownMarksAndPushMessages) {
    notifications().markNotificationShown(std::nullopt);
    notifications().markNotificationShown(QString());
    EXPECT_FALSE(prefs().contains(kStored));
    notifications().handleBackgroundPushMessage(PushMessage{false, {{"id", "promo"}}}); // data only
    EXPECT_FALSE(prefs().contains(kStored));
    notifications().handleBackgroundPushMessage(PushMessage{true, {{"id", "promo"}}});
    notifications().markNotificationShown(QStringLiteral("12"));
    // A text id is stored under a number derived from it, while "12" keeps its own. Keys stay in
    // the order they were marked, which this exact comparison relies on.
    EXPECT_EQ(stored(), QStringLiteral(R"({"444961524":false,"12":false})"));
    // A one-off entry marked so is not scheduled.
    launchedAgo(10'000);
    // Entries in a list go through the same conversion, so "promo" and the number 12 both match
    // the keys stored above.
    configure(QStringLiteral(R"([{"id":"promo","title":"P"},{"id":12}])"));
    EXPECT_TRUE(notifications().pending().isEmpty());
    // An unreadable map starts afresh.
    prefs().setValue(kStored, QStringLiteral("{oops"));
    notifications().markNotificationShown(QStringLiteral("1"));
    // The broken text is replaced by a map holding just the new id; nothing of it is carried over.
    EXPECT_EQ(stored(), QStringLiteral(R"({"1":false})"));
}

} // namespace
