/*
 * Runs the D-Bus notifier against a fake notification service on a private bus, so real messages
 * travel between separate connections without reaching the desktop's own service. Results of show
 * and allowed are awaited through runTask, while the effect of a cancel is watched on the service
 * side with waitUntil. To show that something did not happen, a test first makes a round trip, so
 * that earlier messages have been handled, and then counts.
 */
#include "fakes/fakenotificationserver.h"
#include "fakes/privatesessionbus.h"
#include "platform/dbuslocalnotifier.h"
#include "support/asynctest.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::FakeNotificationServer;
using vesk::test::PrivateSessionBus;
using vesk::test::runTask;
using vesk::test::waitUntil;

namespace {

struct Tap {
    int id;
    QString payload;
};

// A private bus with our notifier on one connection and, when asked, the
// notification service on another.
class DBusLocalNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }
    // Not part of SetUp, because some tests need a bus on which no service answers. The default
    // capabilities leave out "body-markup", so body text is expected to arrive unescaped.
    void startServer(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")}) {
        server = std::make_unique<FakeNotificationServer>(bus.connect(), std::move(capabilities));
        ASSERT_TRUE(server->registered);
    }
    // Created on first use and then kept, so the tap handler is connected once and each tap is
    // recorded once.
    DBusLocalNotifier &notifier() {
        if (!m_notifier) {
            m_notifier = std::make_unique<DBusLocalNotifier>(bus.connect(), QStringLiteral("vesk"));
            QObject::connect(m_notifier.get(), &LocalNotifier::tapped, [this](int id, const QString &payload) { taps.push_back({id, payload}); });
        }
        return *m_notifier;
    }
    // Every message sent before this has been handled by the notifier.
    void roundTrip() { runTask(notifier().allowed()); }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
    std::vector<Tap> taps;

private:
    // Declared last so that it is destroyed first, while the taps list its handler writes to and
    // the bus still exist.
    std::unique_ptr<DBusLocalNotifier> m_notifier;
};

TEST_F(DBusLocalNotifierTest, ShowsReplacesAndCancels) {
    startServer();
    EXPECT_TRUE(runTask(notifier().show(7, QStringLiteral("Title"), QStringLiteral("Body & <b>more</b>"), QStringLiteral("https://x.test/a"))));
    ASSERT_EQ(server->notified.size(), 1);
    const auto first = server->notified.first();
    EXPECT_EQ(first.appName, QStringLiteral("vesk"));
    EXPECT_EQ(first.summary, QStringLiteral("Title"));
    EXPECT_EQ(first.body, QStringLiteral("Body & <b>more</b>")); // this service reads no markup
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));

    // The same identifier again replaces the notification on screen.
    EXPECT_TRUE(runTask(notifier().show(7, QStringLiteral("Again"), QString(), QString())));
    ASSERT_EQ(server->notified.size(), 2);
    // The service knows nothing of our 7. The notifier has to remember which service id it got for
    // 7 and send that one back.
    EXPECT_EQ(server->notified.last().replacesId, first.id);
    EXPECT_EQ(server->open.size(), 1);

    EXPECT_TRUE(runTask(notifier().show(8, QStringLiteral("Other"), QString(), QString())));
    notifier().cancel(99); // never shown: nothing to close
    notifier().cancel(7);
    ASSERT_TRUE(waitUntil([&] { return server->closed.contains(first.id); }));
    notifier().cancelAll();
    ASSERT_TRUE(waitUntil([&] { return server->open.isEmpty(); }));
    // A needless close request, for 99 or a second one for 7, gets time to arrive before the
    // count. The two expected closings are 7 by cancel and 8 by cancelAll.
    roundTrip();
    EXPECT_EQ(server->closed.size(), 2);
}

TEST_F(DBusLocalNotifierTest, TextIsEscapedWhereTheServiceReadsMarkup) {
    startServer({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    EXPECT_TRUE(runTask(notifier().show(1, QStringLiteral("T"), QStringLiteral("<a href=\"https://evil.test\">x</a> & y"), QString())));
    ASSERT_EQ(server->notified.size(), 1);
    EXPECT_EQ(server->notified.first().body, QStringLiteral("&lt;a href=&quot;https://evil.test&quot;&gt;x&lt;/a&gt; &amp; y"));
}

TEST_F(DBusLocalNotifierTest, ATapOnOurNotificationSignalsItsIdAndPayload) {
    startServer();
    ASSERT_TRUE(runTask(notifier().show(3, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("https://x.test/open"))));
    ASSERT_TRUE(runTask(notifier().show(4, QStringLiteral("T"), QStringLiteral("B"), QString())));
    const uint ours = server->notified.first().id;
    const uint dismissed = server->notified.last().id;

    server->invokeAction(ours, QStringLiteral("other-action"));
    // No post of ours was answered with this id, so the notifier must ignore the action although
    // it comes from the real service.
    server->invokeAction(ours + 100); // another application's notification
    server->dismiss(dismissed);
    // The same signal from a peer that does not own the service name.
    QDBusConnection impostor = bus.connect();
    QDBusMessage forged = QDBusMessage::createSignal(FakeNotificationServer::kPath, FakeNotificationServer::kInterface, QStringLiteral("ActionInvoked"));
    forged << ours << QStringLiteral("default");
    impostor.send(forged);
    // The dismissal has to be handled before the next action is sent, so that the action meets an
    // id the notifier has already let go.
    roundTrip();
    server->invokeAction(dismissed); // closed: no longer ours to answer

    // The genuine tap goes last: once it has come through, the earlier signals have been dealt
    // with, and a single recorded tap means they were ignored.
    server->invokeAction(ours);
    ASSERT_TRUE(waitUntil([&] { return !taps.empty(); }));
    roundTrip();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps.front().id, 3);
    EXPECT_EQ(taps.front().payload, QStringLiteral("https://x.test/open"));
}

TEST_F(DBusLocalNotifierTest, ATapRightBehindTheAnswerToThePostCounts) {
    startServer();
    // Makes the service send the action directly after its answer to the post, so the tap can
    // arrive before the show has finished noting which service id belongs to 3.
    server->tapOnPost = true;
    ASSERT_TRUE(runTask(notifier().show(3, QStringLiteral("T"), QStringLiteral("B"), QStringLiteral("https://x.test/open"))));
    roundTrip();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps.front().id, 3);
    EXPECT_EQ(taps.front().payload, QStringLiteral("https://x.test/open"));
}

TEST_F(DBusLocalNotifierTest, ACancelWhileTheShowIsOnItsWayTakesItOffAgain) {
    startServer();
    ASSERT_TRUE(runTask(notifier().show(1, QStringLiteral("warm-up"), QString(), QString())));
    auto showing = notifier().show(5, QStringLiteral("T"), QString(), QString());
    // The show has started but its answer has not been handled, so there is no service id to close
    // yet. The cancel has to be remembered until the answer comes.
    notifier().cancel(5);
    EXPECT_FALSE(runTask(std::move(showing)));
    // The post did reach the service, as the second after the warm-up, so a false result alone is
    // not enough: the notification must also be closed under its late id.
    ASSERT_EQ(server->notified.size(), 2);
    const uint late = server->notified.last().id;
    ASSERT_TRUE(waitUntil([&] { return server->closed.contains(late); }));
}

TEST_F(DBusLocalNotifierTest, AllowedOnlyWhenTheServiceAnswers) {
    EXPECT_EQ(runTask(notifier().allowed()), std::optional<bool>(false));
    EXPECT_FALSE(runTask(notifier().show(1, QStringLiteral("T"), QString(), QString())));
    startServer();
    EXPECT_EQ(runTask(notifier().allowed()), std::optional<bool>(true));
}

TEST_F(DBusLocalNotifierTest, WithoutABusThereIsNoAnswer) {
    QTemporaryDir dir;
    // Nothing listens at this path in a fresh directory, so the connection is certain to fail.
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    QDBusConnection none = QDBusConnection::connectToBus(address, QStringLiteral("vesk-test-no-bus"));
    ASSERT_FALSE(none.isConnected());
    {
        // The inner block ends the notifier before its named connection is dropped below.
        DBusLocalNotifier unreachable(none, QStringLiteral("vesk"));
        // No bus gives nullopt, meaning unknown, unlike the plain false for a working bus without
        // a notification service.
        EXPECT_EQ(runTask(unreachable.allowed()), std::nullopt);
        EXPECT_FALSE(runTask(unreachable.show(1, QStringLiteral("T"), QString(), QString())));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("vesk-test-no-bus"));
}

} // namespace
