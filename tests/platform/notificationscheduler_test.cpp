/*
 * Drives NotificationScheduler with a fake notifier and a clock set by hand, and compares its
 * pending list with the JSON file it saves. Timers count real time while the scheduler reads the
 * date from the test's clock, so after moving that clock a test calls resume to have due
 * notifications noticed. A restart is imitated by building a new scheduler on the same file. The
 * last test swaps the fake notifier for the D-Bus one and uses real time.
 */
#include "fakes/fakelocalnotifier.h"
#include "fakes/fakenotificationserver.h"
#include "fakes/privatesessionbus.h"
#include "platform/dbuslocalnotifier.h"
#include "platform/notificationscheduler.h"
#include "support/asynctest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {

const QDateTime kStart = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// The texts are derived from the id, so a shown notification can be traced back: id 2 gives "title
// 2" and a payload ending in "/2".
PendingNotification note(int id, QDateTime at, bool showIfMissed = false) {
    return {id, QStringLiteral("title %1").arg(id), QStringLiteral("body %1").arg(id), QStringLiteral("https://x.test/%1").arg(id), at, showIfMissed};
}

QList<int> ids(const QList<PendingNotification> &list) {
    QList<int> out;
    for (const auto &n : list) out << n.id;
    return out;
}

QJsonArray savedList(const QString &path) {
    QFile f(path);
    // A missing or unreadable file gives the same empty array as a saved empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

class NotificationSchedulerTest : public ::testing::Test {
protected:
    std::unique_ptr<NotificationScheduler> makeScheduler() {
        // The lambda reads the fixture's clock at each call, so assigning to now moves time even
        // for a scheduler that already exists.
        return std::make_unique<NotificationScheduler>(notifier, stateFile, [this] { return now; });
    }
    // Lets every timer that is already due fire.
    void settle() {
        // Several passes, because handling one event can queue another. processEvents does not
        // wait for timers that are not yet due, so this ends quickly when nothing is left.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir;
    QString stateFile = dir.filePath(QStringLiteral("state/notifications.json"));
    FakeLocalNotifier notifier;
    QDateTime now = kStart;
};

TEST_F(NotificationSchedulerTest, ShowsEachAtItsMomentAndTakesItOffTheSavedList) {
    auto scheduler = makeScheduler();
    std::vector<std::pair<int, bool>> fired;
    QObject::connect(scheduler.get(), &NotificationScheduler::fired, [&](int id, bool shown) { fired.emplace_back(id, shown); });
    // The later one is an hour off: however slowly the saves go on a busy
    // machine, the earlier one comes first, and the later one only once its
    // moment has come on the clock.
    EXPECT_TRUE(scheduler->schedule(note(1, kStart.addSecs(3600))).ok());
    // The clock stays at kStart throughout this wait, so the 40 ms are counted by a real timer.
    EXPECT_TRUE(scheduler->schedule(note(2, kStart.addMSecs(40))).ok());
    EXPECT_EQ(savedList(stateFile).size(), 2);

    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
    EXPECT_EQ(notifier.shown.first().title, QStringLiteral("title 2"));
    EXPECT_EQ(notifier.shown.first().payload, QStringLiteral("https://x.test/2"));
    ASSERT_EQ(scheduler->pending().size(), 1);
    EXPECT_EQ(scheduler->pending().first().id, 1);
    EXPECT_EQ(savedList(stateFile).size(), 1);

    // The hour passes on the test's clock alone. The timer for 1 still has almost an hour of real
    // time to run, so resume has to find that it is due.
    now = kStart.addSecs(3600);
    scheduler->resume();
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 2; }));
    EXPECT_EQ(notifier.shownIds(), (QList<int>{2, 1}));
    EXPECT_TRUE(scheduler->pending().isEmpty());
    EXPECT_TRUE(savedList(stateFile).isEmpty());
    // Waited for separately, since the signal may come after the notifier has recorded the
    // notification.
    ASSERT_TRUE(waitUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired.front(), std::make_pair(2, true));
}

// What a new process does with each saved notification, by where its moment lies.
TEST_F(NotificationSchedulerTest, ANewProcessTakesUpTheSavedList) {
    struct Case {
        int id;
        int minutesFromStart;
        bool showIfMissed;
        enum { Kept, ShownNow, Dropped } expected;
    };
    const Case cases[] = {
        {1, 60, false, Case::Dropped},   // a delayed reminder whose moment went by unseen
        {2, 90, true, Case::ShownNow},   // a one-off notice that was promised once
        {3, 180, false, Case::Kept},
        {4, 240, true, Case::Kept},
    };
    {
        // Leaving the block destroys this scheduler before the next one is made, so the file is
        // all that carries over, as between two processes.
        auto earlier = makeScheduler();
        for (const Case &c : cases) earlier->schedule(note(c.id, kStart.addSecs(c.minutesFromStart * 60), c.showIfMissed));
    }
    // At 150 minutes the moments 60 and 90 have passed while 180 and 240 are still ahead. Of the
    // two missed ones, showIfMissed drops 1 and shows 2.
    now = kStart.addSecs(150 * 60);
    auto later = makeScheduler();
    EXPECT_TRUE(later->restoreOutcome().ok());
    settle();

    QList<int> kept, shown;
    for (const Case &c : cases) {
        if (c.expected == Case::Kept) kept << c.id;
        if (c.expected == Case::ShownNow) shown << c.id;
    }
    EXPECT_EQ(notifier.shownIds(), shown);
    EXPECT_EQ(ids(later->pending()), kept);
    // Compares the whole notification, so its texts and moment must survive the way through the
    // file, not just its id.
    EXPECT_EQ(later->pending().first(), note(3, kStart.addSecs(180 * 60)));
    EXPECT_EQ(savedList(stateFile).size(), kept.size());

    // And the process after that finds only what is still to come.
    later.reset();
    auto third = makeScheduler();
    settle();
    EXPECT_EQ(ids(third->pending()), kept);
    // The count has not grown: number 2 left the saved list when it was shown, so a further
    // restart does not repeat it.
    EXPECT_EQ(notifier.shown.size(), shown.size());
}

TEST_F(NotificationSchedulerTest, ResumingAfterASuspendShowsWhatCameDue) {
    auto scheduler = makeScheduler();
    scheduler->schedule(note(1, kStart.addSecs(3600)));
    // 30 days are 2,592,000,000 ms, above the 2,147,483,647 a 32-bit int can hold. Passed on
    // unchecked, the interval could overflow and fire at once.
    scheduler->schedule(note(2, kStart.addDays(30))); // longer than one timer can count
    now = kStart.addSecs(3601); // the machine slept through the hour
    // Hardly any real time has passed, so the timers are not due and nothing may show before
    // resume.
    settle();
    EXPECT_TRUE(notifier.shown.isEmpty());
    scheduler->resume();
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
    EXPECT_EQ(notifier.shownIds(), QList<int>{1});
    EXPECT_EQ(ids(scheduler->pending()), QList<int>{2});

    now = kStart.addDays(30);
    scheduler->resume();
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 2; }));
}

TEST_F(NotificationSchedulerTest, ReplacingAndCancelling) {
    auto scheduler = makeScheduler();
    scheduler->schedule(note(1, kStart.addSecs(60)));
    scheduler->schedule(note(1, kStart.addSecs(120)));
    scheduler->schedule(note(2, kStart.addSecs(90)));
    scheduler->schedule(note(3, kStart.addSecs(30)));
    // Ordered by moment, not by id or time of scheduling: 30, 90 and 120 seconds. The second call
    // for 1 replaced its 60 seconds with 120 instead of adding an entry.
    EXPECT_EQ(ids(scheduler->pending()), (QList<int>{3, 2, 1}));
    EXPECT_EQ(scheduler->pending().last().fireAt, kStart.addSecs(120));

    EXPECT_TRUE(scheduler->cancel(2).ok());
    EXPECT_EQ(notifier.cancelled, QList<int>{2}); // also taken off the screen when already shown
    EXPECT_EQ(ids(scheduler->pending()), (QList<int>{3, 1}));
    EXPECT_EQ(savedList(stateFile).size(), 2);

    EXPECT_TRUE(scheduler->cancelAll().ok());
    EXPECT_EQ(notifier.cancelAllCount, 1);
    EXPECT_TRUE(scheduler->pending().isEmpty());
    EXPECT_TRUE(savedList(stateFile).isEmpty());
    // By now each of the three would be overdue, so anything that survived cancelAll would be
    // shown by the resume below.
    now = kStart.addDays(1);
    scheduler->resume();
    settle();
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(NotificationSchedulerTest, ADamagedListIsReportedAndReplaced) {
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    QFile f(stateFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text stops in the middle of an object, so it cannot be parsed as JSON.
    f.write("[{\"id\": 1, \"fireAt\": ");
    f.close();
    auto scheduler = makeScheduler();
    EXPECT_FALSE(scheduler->restoreOutcome().ok());
    EXPECT_TRUE(scheduler->pending().isEmpty());
    EXPECT_TRUE(scheduler->schedule(note(5, kStart.addSecs(60))).ok());
    // One entry shows that the new save replaced the damaged text with a readable list.
    EXPECT_EQ(savedList(stateFile).size(), 1);
}

TEST_F(NotificationSchedulerTest, AFailedSaveIsReportedButTheNotificationStillComes) {
    // A regular file stands where the path below needs a folder, so the save fails whatever rights
    // the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NotificationScheduler scheduler(notifier, blocker.fileName() + QStringLiteral("/notifications.json"), [this] { return now; });
    // The failure is returned to the caller, yet the notification must stay scheduled in memory
    // and fire after its 10 ms.
    const FileOutcome outcome = scheduler.schedule(note(1, kStart.addMSecs(10)));
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(outcome.error.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return notifier.shown.size() == 1; }));
}

// The whole road: our timer, the D-Bus notifier, and a notification service.
TEST(NotificationSchedulerOverDBus, ShowsThroughTheNotificationService) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    vesk::test::FakeNotificationServer server(bus.connect());
    ASSERT_TRUE(server.registered);
    DBusLocalNotifier notifier(bus.connect(), QStringLiteral("vesk"));
    QTemporaryDir dir;
    // No clock is passed here, so the note below takes its moment from the system time.
    NotificationScheduler scheduler(notifier, dir.filePath(QStringLiteral("n.json")));
    bool shown = false;
    QObject::connect(&scheduler, &NotificationScheduler::fired, [&](int, bool ok) { shown = ok; });
    int tapped = 0;
    QString tappedPayload;
    QObject::connect(&notifier, &LocalNotifier::tapped, [&](int id, const QString &payload) {
        tapped = id;
        tappedPayload = payload;
    });

    scheduler.schedule(note(9, QDateTime::currentDateTimeUtc().addMSecs(50)));
    // Waits for the signal to report success, not merely for the timer, so the service has
    // received the post before it is examined.
    ASSERT_TRUE(waitUntil([&] { return shown; }));
    ASSERT_EQ(server.notified.size(), 1);
    EXPECT_EQ(server.notified.first().summary, QStringLiteral("title 9"));
    EXPECT_EQ(server.notified.first().body, QStringLiteral("body 9"));
    EXPECT_TRUE(scheduler.pending().isEmpty());

    // The action carries the service's own id, and the notifier has to translate it back to our 9
    // and its payload.
    server.invokeAction(server.notified.first().id);
    ASSERT_TRUE(waitUntil([&] { return tapped == 9; }));
    EXPECT_EQ(tappedPayload, QStringLiteral("https://x.test/9"));
}

} // namespace
