// What one part of the running client changes in another without a restart:
// the tunnel in the tray, a served configuration in the app bar and in the
// translations, and a background run's configuration request.
#include "homefixture.h"

#include <QDateTime>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class LiveUpdatesE2e : public HomeE2e {
protected:
    QJsonArray tray() { return value({{"cmd", "tray"}}).toArray(); }
    QString trayStatus() {
        const QJsonArray items = tray();
        return items.isEmpty() ? QString() : items.first().toObject().value("label").toString();
    }
    QString trayIcon() { return value({{"cmd", "trayIcon"}}).toString(); }
    QStringList appBarRoutes() {
        QStringList routes;
        for (const QJsonValue &b : homeState().value("appBarButtons").toArray()) routes << b.toObject().value("route").toString();
        return routes;
    }
    int requestsTo(const QString &needle) {
        int n = 0;
        for (const auto &r : backend.requests()) n += r.target.contains(needle) ? 1 : 0;
        return n;
    }
    // A server modification time an hour ahead of every fetch this run made.
    static QString anHourAhead() {
        return QDateTime::currentDateTimeUtc().addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
};

TEST_F(LiveUpdatesE2e, TrayNamesTheConnectedRegionAndShowsTheCheckIconUntilDisconnected) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode(); // n7, region "de"
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    ASSERT_TRUE(test::waitUntil([&] { return trayStatus() == QLatin1String("Not connected"); }))
        << trayStatus().toStdString();
    EXPECT_FALSE(trayIcon().contains("_check")) << trayIcon().toStdString();

    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("connected"));
    EXPECT_TRUE(test::waitUntil([&] { return trayStatus() == QLatin1String("Connected: Germany"); }))
        << trayStatus().toStdString();
    EXPECT_TRUE(trayIcon().endsWith("app_icon_check.png")) << trayIcon().toStdString();
    // The status line is a label, not something to press.
    EXPECT_FALSE(tray().first().toObject().value("enabled").toBool());

    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("disconnected"));
    EXPECT_TRUE(test::waitUntil([&] { return trayStatus() == QLatin1String("Not connected"); }))
        << trayStatus().toStdString();
    EXPECT_TRUE(trayIcon().endsWith("app_icon.png")) << trayIcon().toStdString();
}

TEST_F(LiveUpdatesE2e, ConfigurationServedAgainChangesTheAppBarAndNewerTranslationsAreFetched) {
    backend.setConfigValue(QStringLiteral("home_appbar_action_menus"), QStringLiteral("[{\"route\":\"faq\"}]"));
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return appBarRoutes() == QStringList{"faq"}; })) << appBarRoutes().join(',').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    const int configs = requestsTo(QStringLiteral("cmd=const"));
    const int translations = requestsTo(QStringLiteral("/api/all/translation"));
    ASSERT_GE(translations, 1);

    // The backend changes its configuration and its texts; it says so in the
    // modification times of its next answer, here the status poll of a connect.
    backend.setConfigValue(QStringLiteral("home_appbar_action_menus"),
                           QStringLiteral("[{\"route\":\"notice\"},{\"route\":\"faq\"}]"));
    backend.setLastModified(QStringLiteral("config"), anHourAhead());
    backend.setLastModified(QStringLiteral("translation"), anHourAhead());
    ASSERT_TRUE(click("connectButton"));

    EXPECT_TRUE(test::waitUntil([&] { return appBarRoutes() == (QStringList{"notice", "faq"}); }))
        << appBarRoutes().join(',').toStdString();
    EXPECT_GT(requestsTo(QStringLiteral("cmd=const")), configs);
    EXPECT_TRUE(test::waitUntil([&] { return requestsTo(QStringLiteral("/api/all/translation")) > translations; }));
    // The app bar shows what the state says.
    EXPECT_TRUE(value({{"cmd", "find"}, {"objectName", "appBarMenu_notice"}}).toObject().value("found").toBool());
}

TEST_F(LiveUpdatesE2e, BackgroundRunAsksForTheConfigurationWithItsState) {
    // A one-minute interval leaves the next configuration due already.
    backend.setConfigValue(QStringLiteral("config_update_interval"), QStringLiteral("1"));
    launch();
    const int before = requestsTo(QStringLiteral("&state=bh"));
    EXPECT_EQ(before, 0);
    ASSERT_TRUE(send({{"cmd", "backgroundFetch"}, {"taskId", "refresh"}}).value("ok").toBool());
    EXPECT_EQ(requestsTo(QStringLiteral("cmd=const&active=")) > 0, true);
    EXPECT_EQ(requestsTo(QStringLiteral("&state=bh")), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !analyticsEvents("scheduled_process_run").isEmpty(); }));
}

} // namespace
