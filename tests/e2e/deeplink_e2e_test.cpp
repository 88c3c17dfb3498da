#include "support/e2eclient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace vesk::test;

namespace {
QString routeName(const QJsonValue &v) { return v.toObject().value("name").toString(); }

// Consent was given in an earlier run, so start-up does not stop at its dialog.
void agreeBefore(E2eClient &app) {
    QDir().mkpath(app.home() + "/config/vesk");
    QFile prefs(app.home() + "/config/vesk/vesk.conf");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("[General]\nprivacyPolicyAgreed=true\n");
}

// Waits for a route while closing whatever dialog start-up shows meanwhile
// (no backend runs here, so the host failure dialog comes up).
bool reachRoute(E2eClient &app, const QString &name) {
    return app.pollUntil("route", [&](const QJsonValue &v) {
        if (routeName(v) == name) return true;
        const QJsonArray dialogs = app.call("dialogs").toArray();
        if (!dialogs.isEmpty()) {
            const QJsonArray buttons = dialogs.last().toObject().value("buttons").toArray();
            if (!buttons.isEmpty()) app.request("answer", {{"button", buttons.first().toString()}});
        }
        return false;
    }, std::chrono::seconds(30));
}
} // namespace

// Links that arrive during start-up wait for it; the guard keeps early
// navigations on the start screen; a link's placeholders stay unfilled.
TEST(DeepLinkE2e, EarlyLinkWaitsForStartupThenOpensItsScreen) {
    E2eClient app;
    QProcessEnvironment env;
    env.insert("VESK_AUTOMATION_HOLD_START", "1");
    agreeBefore(app);
    ASSERT_TRUE(app.start(E2eClient::vesk(), {}, env));
    ASSERT_TRUE(app.connect()) << app.output().toStdString();

    ASSERT_TRUE(app.pollUntil("route", [](const QJsonValue &v) { return routeName(v) == "init"; }));
    EXPECT_FALSE(app.call("route").toObject().value("initialised").toBool());

    // The guard sends every early location to the start screen.
    app.call("go", {{"location", "/store"}});
    EXPECT_EQ(routeName(app.call("route")), "init");

    app.call("link", {{"url", "vesk://app/open/store?type=vip"}});
    EXPECT_EQ(routeName(app.call("route")), "init") << "the link must wait for start-up";

    app.call("finishStart");
    ASSERT_TRUE(reachRoute(app, "store"))
        << app.output().toStdString();
    const QJsonObject route = app.call("route").toObject();
    EXPECT_EQ(route.value("args").toObject().value("type").toString(), "vip");
    EXPECT_EQ(route.value("stack").toArray(), (QJsonArray{"home", "store"}));

    // Placeholders in a link are never filled with identity values.
    app.call("link", {{"url", "/faq?title=%7B%7Btoken%7D%7D"}});
    ASSERT_TRUE(app.pollUntil("route", [](const QJsonValue &v) { return routeName(v) == "faq"; }));
    EXPECT_EQ(app.call("route").toObject().value("args").toObject().value("title").toString(), "{{token}}");

    // A hostile link ends on a defined screen.
    app.call("link", {{"url", QString("/") + QString(5000, QChar('x'))}});
    ASSERT_TRUE(app.pollUntil("route", [](const QJsonValue &v) { return v.toObject().value("notFound").toBool(); }));

    app.call("quit");
    EXPECT_EQ(app.waitForExit(), std::optional<int>(0));
}
