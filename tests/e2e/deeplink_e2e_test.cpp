#include "linkroutes.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace vesk::test;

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

    app.quit();
}
