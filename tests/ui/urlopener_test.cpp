#include "app/ui/urlopener.h"
#include "app/shell/approuter.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/navdeps.h"
#include "fakes/fakeurllauncher.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {
class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NavDeps::reset();
        NavDeps::instance().fillTemplate = [](const QString &t) { return QString(t).replace("{{token}}", "SECRET"); };
        NavDeps::instance().logEvent = [this](const QString &e, const QVariantMap &p) { events << qMakePair(e, p); };
        launcher = std::make_shared<FakeUrlLauncher>();
        UrlLauncher::setInstance(launcher);
        InitialisedSignal::instance().complete();
        router.setMounted(true);
        router.go("/");
    }
    void TearDown() override {
        UrlLauncher::setInstance(nullptr);
        NavDeps::reset();
    }
    std::shared_ptr<FakeUrlLauncher> launcher;
    QList<QPair<QString, QVariantMap>> events;
    AppRouter router;
};
} // namespace

TEST_F(UrlOpenerTest, WhatEachOriginMayOpen) {
    struct Case {
        const char *url;
        UrlOrigin origin;
        const char *launched; // empty: nothing launched
        const char *route;    // the route shown afterwards
    } cases[] = {
        {"https://a.example/p?t={{token}}", UrlOrigin::Config, "https://a.example/p?t=SECRET", "home"},
        {"https://a.example/p?t={{token}}", UrlOrigin::Outside, "https://a.example/p?t=%7B%7Btoken%7D%7D", "home"},
        {"tg://resolve?domain=x", UrlOrigin::Config, "tg://resolve?domain=x", "home"},
        {"tg://resolve?domain=x", UrlOrigin::Outside, "", "home"},
        {"file:///etc/passwd", UrlOrigin::App, "", "home"},
        {"#faq", UrlOrigin::Outside, "", "faq"},
        {"faq", UrlOrigin::App, "", "faq"},
        {"", UrlOrigin::App, "", "home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        router.go("/");
        launcher->launched.clear();
        OpenUrlOptions o;
        o.origin = c.origin;
        o.context = &router;
        runTask(openUrl(c.url, o));
        if (QString(c.launched).isEmpty()) EXPECT_TRUE(launcher->launched.isEmpty());
        else {
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched.first().toString(QUrl::FullyEncoded), QString(c.launched));
        }
        EXPECT_EQ(router.currentName(), QString(c.route));
    }
}

TEST_F(UrlOpenerTest, AnalyticsUrlCarriesNoQuery) {
    struct Case {
        const char *url;
        const char *logged;
    } cases[] = {{"https://h.example:8443/a/b?token=x#f", "https://h.example:8443/a/b"},
                 {"https://h.example:443/a", "https://h.example/a"},
                 {"http://h.example/", "http://h.example/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        events.clear();
        EXPECT_TRUE(runTask(launchAndLog(c.url)));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first().first, "launch_url");
        EXPECT_EQ(events.first().second.value("url").toString(), QString(c.logged));
    }
    events.clear();
    OpenUrlOptions silent;
    silent.type = QString();
    EXPECT_TRUE(runTask(launchAndLog("https://h.example", silent)));
    EXPECT_TRUE(events.isEmpty());
    OpenUrlOptions own;
    own.params = {{"url", "mine"}};
    runTask(launchAndLog("https://h.example", own));
    EXPECT_EQ(events.last().second.value("url"), "mine");
    EXPECT_FALSE(runTask(canOpenUrl("")));
    EXPECT_FALSE(runTask(canOpenUrl("http://[bad")));
}
