/*
 * Checks what becomes of an address given to the URL opener: its placeholders are filled or kept,
 * then it is launched, opened as a route or dropped, and a launch is logged for analytics. The
 * origin tells where the address came from and decides how much it may do. The launcher and the
 * analytics sink only record, so the tests read the outcome from them and from the router. These
 * records last for the whole test, so the loops clear them before each row.
 */
#include "app/ui/urlopener.h"
#include "app/shell/approuter.h"
#include "fakes/fakeurllauncher.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {
// The root's URL opener over a recording launcher; routes open on the root's
// router through its navigator, and the signed-in user's token is what
// configuration addresses get filled in.
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        User user;
        user.token = QStringLiteral("SECRET");
        world->user.set(user);
        world->initialised.complete();
        router.setMounted(true);
        // "/" is the route named "home", the starting point the rows compare with.
        router.go("/");
    }
    // The analytics events the opener logged, by name and parameters.
    QList<QPair<QString, QVariantMap>> events() const {
        // Builds a new list on each call, so a result is a snapshot and does not grow with later
        // events.
        QList<QPair<QString, QVariantMap>> out;
        for (const auto &e : world.sink->events) out << qMakePair(e.name, e.params);
        return out;
    }
    TestRoot world;
    // The references point into world and are declared after it, because members are initialised
    // in the order of their declaration.
    FakeUrlLauncher &launcher = *world.launcher;
    AppRouter &router = world->router;
    UrlOpener &urls = world->urls;
};
} // namespace

TEST_F(UrlOpenerTest, WhatEachOriginMayOpen) {
    // The service's hosts: its chosen backend host and its configured web site.
    world->hosts.setApiHost(QStringLiteral("https://api.example:8443"));
    world->config.apply({{QStringLiteral("const"),
                          QVariantMap{{QStringLiteral("kv"), QVariantMap{{QStringLiteral("official_web_domain"), QStringLiteral("https://web.example")}}}}}});
    // The user's values go only to the backend host, the web site and its subdomains.
    // "web.example.a.example" merely starts with the site's name and gets nothing, and an outside
    // address gets nothing even for the site itself. The {{officialWeb}} row receives the token,
    // so the host is judged after that placeholder has been filled. Kept placeholders appear as
    // %7B%7B...%7D%7D because the comparison uses the encoded form.
    struct Case {
        const char *url;
        UrlOrigin origin;
        const char *launched; // empty: nothing launched
        const char *route;    // the route shown afterwards
    } cases[] = {
        {"https://web.example/p?t={{token}}", UrlOrigin::Config, "https://web.example/p?t=SECRET", "home"},
        {"https://shop.web.example/p?t={{token}}", UrlOrigin::Config, "https://shop.web.example/p?t=SECRET", "home"},
        {"https://api.example:8443/p?t={{token}}", UrlOrigin::App, "https://api.example:8443/p?t=SECRET", "home"},
        {"{{officialWeb}}/p?t={{token}}", UrlOrigin::Config, "https://web.example/p?t=SECRET", "home"},
        // Any other host keeps the placeholders as written; other values are filled.
        {"https://a.example/p?t={{token}}&l={{lang}}", UrlOrigin::Config, "https://a.example/p?t=%7B%7Btoken%7D%7D&l=en", "home"},
        {"https://web.example.a.example/p?u={{uid}}", UrlOrigin::Config, "https://web.example.a.example/p?u=%7B%7Buid%7D%7D", "home"},
        {"https://web.example/p?t={{token}}", UrlOrigin::Outside, "https://web.example/p?t=%7B%7Btoken%7D%7D", "home"},
        {"mailto:help@web.example", UrlOrigin::Config, "mailto:help@web.example", "home"},
        {"mailto:help@web.example", UrlOrigin::Outside, "", "home"},
        // Only the web and mail leave the application.
        {"tg://resolve?domain=x", UrlOrigin::Config, "", "home"},
        {"tg://resolve?domain=x", UrlOrigin::Outside, "", "home"},
        {"file:///etc/passwd", UrlOrigin::App, "", "home"},
        {"#faq", UrlOrigin::Outside, "", "faq"},
        {"faq", UrlOrigin::App, "", "faq"},
        {"", UrlOrigin::App, "", "home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // Returns to "home" so that a route opened by an earlier row, such as "faq", is not taken
        // for this row's result.
        router.go("/");
        launcher.launched.clear();
        OpenUrlOptions o;
        o.origin = c.origin;
        runTask(urls.openUrl(c.url, o));
        if (QString(c.launched).isEmpty()) EXPECT_TRUE(launcher.launched.isEmpty());
        else {
            // Stops the test if nothing was launched, since first() must not be called on an empty
            // list.
            ASSERT_EQ(launcher.launched.size(), 1);
            EXPECT_EQ(launcher.launched.first().toString(QUrl::FullyEncoded), QString(c.launched));
        }
        EXPECT_EQ(router.currentName(), QString(c.route));
    }
}

// The logged address keeps scheme, host and path but loses query and fragment, so a token in the
// query does not reach analytics. The port stays only when it is not the scheme's default: 8443 is
// kept, 443 for https is dropped.
TEST_F(UrlOpenerTest, AnalyticsUrlCarriesNoQuery) {
    struct Case {
        const char *url;
        const char *logged;
    } cases[] = {{"https://h.example:8443/a/b?token=x#f", "https://h.example:8443/a/b"},
                 {"https://h.example:443/a", "https://h.example/a"},
                 {"http://h.example/", "http://h.example/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        world.sink->events.clear();
        EXPECT_TRUE(runTask(urls.launchAndLog(c.url)));
        ASSERT_EQ(events().size(), 1);
        EXPECT_EQ(events().first().first, "launch_url");
        EXPECT_EQ(events().first().second.value("url").toString(), QString(c.logged));
    }
    world.sink->events.clear();
    OpenUrlOptions silent;
    // An empty type turns the event off; the launch itself still goes ahead and reports success.
    silent.type = QString();
    EXPECT_TRUE(runTask(urls.launchAndLog("https://h.example", silent)));
    EXPECT_TRUE(events().isEmpty());
    OpenUrlOptions own;
    // Parameters from the caller win over the opener's own, so "url" is logged as "mine" and not
    // as the launched address.
    own.params = {{"url", "mine"}};
    runTask(urls.launchAndLog("https://h.example", own));
    ASSERT_FALSE(events().isEmpty());
    EXPECT_EQ(events().last().second.value("url"), "mine");
    // An empty text and an address that cannot be parsed (its bracket never closes) are answered
    // with false.
    EXPECT_FALSE(runTask(urls.canOpenUrl("")));
    EXPECT_FALSE(runTask(urls.canOpenUrl("http://[bad")));
}
