// Configured notifications of the real client, posted to a notification
// service of the test's own on a private session bus, with the notification
// timeline run faster than real time.
#include "app/foundation/apitext.h"
#include "fakes/fakenotificationserver.h"
#include "fakes/privatesessionbus.h"
#include "homefixture.h"

#include <QDateTime>
#include <QSettings>

using namespace vesk;
using vesk::test::FakeNotificationServer;
using vesk::test::HomeE2e;
using vesk::test::PrivateSessionBus;

namespace {

class NotificationsE2e : public HomeE2e {
protected:
    void SetUp() override {
        HomeE2e::SetUp();
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        server = std::make_unique<FakeNotificationServer>(bus.connect());
        ASSERT_TRUE(server->registered);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }
    void TearDown() override { vesk.quit(); } // while its bus still runs

    void scaleTime(double scale) {
        environment.insert(QStringLiteral("VESK_TEST_NOTIFICATION_TIME_SCALE"), QString::number(scale));
    }
    QJsonObject notifications() { return value({{"cmd", "notifications"}}).toObject(); }
    static qint64 epochMs(const QJsonValue &text) {
        const std::optional<ParsedDate> parsed = tryParseDate(text.toString());
        return parsed ? toEpochMs(parsed->instant) : 0;
    }
    QList<QJsonObject> shownEvents() {
        QList<QJsonObject> out;
        for (const QJsonObject &e : analyticsEvents(QStringLiteral("notification_show"))) out << e.value("params").toObject();
        return out;
    }
    // Keeps this process answering on the bus until the moment passes.
    void waitUntilEpochMs(qint64 ms) {
        test::waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= ms; }, std::chrono::minutes(1));
    }

    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationServer> server;
};

TEST_F(NotificationsE2e, OneOffNotificationsArePostedOnceCountedFromTheLaunch) {
    constexpr double kScale = 0.4; // real seconds per second of the timeline
    scaleTime(kScale);
    backend.setConfigValue(QStringLiteral("notification_list"), QStringLiteral(R"([{"id":1,"title":"A"},{"id":"2","title":"B"}])"));
    // The configuration comes about 10 s of the timeline after the launch.
    sim::Fault slow;
    slow.delayMs = 4000;
    slow.times = 1;
    backend.setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), slow);
    launch();

    const QJsonObject planned = notifications();
    ASSERT_TRUE(planned.value("initialised").toBool());
    const qint64 launchedAt = epochMs(planned.value("launchTime"));
    ASSERT_GT(launchedAt, 0);
    const QJsonArray pending = planned.value("pending").toArray();
    ASSERT_EQ(pending.size(), 2) << "read after the first was posted: the machine is too slow for this scale";
    const QJsonObject a = pending[0].toObject(), b = pending[1].toObject();
    EXPECT_EQ(a.value("id").toInt(), 1);
    EXPECT_EQ(a.value("title").toString(), QStringLiteral("A"));
    EXPECT_EQ(b.value("id").toInt(), 2);
    EXPECT_EQ(b.value("title").toString(), QStringLiteral("B"));
    // Launch + 35 s (whole seconds from the planning, so up to one less),
    // that is +25 s from a planning 10 s after the launch; B 5 s after A.
    const qint64 aFromLaunch = qint64(a.value("fireAt").toDouble()) - launchedAt;
    EXPECT_GE(aFromLaunch, qint64(34'000 * kScale));
    EXPECT_LE(aFromLaunch, qint64(35'000 * kScale) + 1);
    EXPECT_NEAR(b.value("fireAt").toDouble() - a.value("fireAt").toDouble(), 5'000 * kScale, 1);

    ASSERT_TRUE(test::waitUntil([&] { return server->notified.size() >= 2; }, std::chrono::seconds(40)));
    EXPECT_EQ(server->notified[0].summary, QStringLiteral("A"));
    EXPECT_EQ(server->notified[1].summary, QStringLiteral("B"));
    EXPECT_EQ(server->notified[0].appName, QStringLiteral("vesk"));
    EXPECT_TRUE(server->notified[0].actions.contains(QStringLiteral("default")));
    const QList<QJsonObject> shown = shownEvents();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], (QJsonObject{{"id", 1}, {"title", "A"}}));
    EXPECT_EQ(shown[1], (QJsonObject{{"id", 2}, {"title", "B"}}));

    vesk.quit();
    QSettings saved(vesk.path(QStringLiteral("config/vesk/vesk.conf")), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("storedNotifications")).toString(), QStringLiteral(R"({"1":false,"2":false})"));

    // The next start plans nothing: both identifiers are stored.
    scaleTime(0.1);
    ASSERT_TRUE(vesk.launch(configPath(), environment));
    ASSERT_TRUE(test::waitUntil([&] { return homeState().value("present").toBool(); }, std::chrono::seconds(40)));
    const QJsonObject again = notifications();
    EXPECT_TRUE(again.value("pending").toArray().isEmpty());
    waitUntilEpochMs(epochMs(again.value("launchTime")) + 5'000); // past where they would have come
    EXPECT_EQ(server->notified.size(), 2);
    EXPECT_EQ(shownEvents().size(), 2);
}

TEST_F(NotificationsE2e, ATapOnANotificationOpensItsAddress) {
    scaleTime(0.1);
    backend.setConfigValue(QStringLiteral("notification_list"), QStringLiteral(R"([{"id":"promo","title":"P","url":"faq"}])"));
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return !server->notified.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server->notified.first().summary, QStringLiteral("P"));
    // Clicked at once: the client may not have taken in the service's answer
    // to the post yet, and the click still counts.
    server->invokeAction(server->notified.first().id);
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == QLatin1String("faq"); }));
    const QList<QJsonObject> clicks = analyticsEvents(QStringLiteral("notification_click"));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.first().value("params").toObject(), (QJsonObject{{"id", 444961524}, {"title", 444961524}}));
}

// A session bus on which no notification server answers: the start asks
// nothing about notifications and goes home.
class NoNotificationServerE2e : public HomeE2e {
protected:
    void SetUp() override {
        HomeE2e::SetUp();
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    }
    PrivateSessionBus bus;
};

TEST_F(NoNotificationServerE2e, NoPermissionQuestionAppears) {
    launch();
    EXPECT_TRUE(dialogs().isEmpty()) << QJsonDocument(dialogs()).toJson().toStdString();
    EXPECT_FALSE(value({{"cmd", "find"}, {"objectName", "appDialog"}}).toObject().value("found").toBool());
    vesk.quit(); // while its bus still runs
}

} // namespace
