#include "app/shell/approuter.h"
#include "app/shell/deeplinks.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/navdeps.h"
#include "app/shell/openroute.h"
#include "app/shell/routetable.h"
#include "fakes/fakeurllauncher.h"
#include "platform/linksource.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        NavDeps::reset();
        InitialisedSignal::instance().resetForTest();
        DeepLinks::instance().resetForTest();
        LinkSource::instance().reset();
        UrlLauncher::setInstance(std::make_shared<FakeUrlLauncher>());
        router.setMounted(true);
        DeepLinks::instance().setRouter(&router);
    }
    void TearDown() override {
        DeepLinks::instance().resetForTest();
        InitialisedSignal::instance().complete();
        NavDeps::reset();
        UrlLauncher::setInstance(nullptr);
    }
    QStringList stack() const {
        QStringList out;
        for (RoutePage *p : router.pages()) out << (p->notFound() ? QStringLiteral("notFound") : p->name());
        return out;
    }
    AppRouter router;
};
} // namespace

TEST_F(RouterTest, GuardKeepsEarlyLocationsOnTheStartScreen) {
    router.go("/store");
    EXPECT_EQ(router.currentName(), "init");
    router.go("/store", initialisedMark());
    EXPECT_EQ(stack(), (QStringList{"home", "store"}));

    InitialisedSignal::instance().complete();
    router.go("/init");
    EXPECT_EQ(router.currentLocation(), "/");
    EXPECT_EQ(router.currentName(), "home");
}

TEST_F(RouterTest, RedirectsAndErrors) {
    InitialisedSignal::instance().complete();
    NavDeps::instance().isSignedIn = [] { return true; };
    struct Case {
        const char *location;
        const char *name; // "notFound" for the error page
    } cases[] = {{"/login", "account"}, {"/register?code=1", "account"}, {"/nowhere", "notFound"},
                 {"https://evil.example/store", "notFound"}, {"/home", ""}, {"/store/", "store"},
                 {"", "notFound"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        router.go(c.location);
        const RoutePage *top = router.pages().last();
        EXPECT_EQ(top->notFound() ? QString("notFound") : top->name(), QString(c.name));
    }
}

TEST_F(RouterTest, PushReplaceAndPop) {
    InitialisedSignal::instance().complete();
    QSignalSpy ops(&router, &AppRouter::stackOperation);
    router.go("/");
    router.push("/faq?title=A");
    router.pushNamed("store", {{"type", "a&b=c"}});
    EXPECT_EQ(router.pages().last()->args().value("type"), "a&b=c") << "a value cannot add parameters";
    router.replace("/about");
    EXPECT_EQ(stack(), (QStringList{"home", "faq", "about"}));
    EXPECT_TRUE(router.pop());
    EXPECT_TRUE(router.pop());
    EXPECT_FALSE(router.pop());
    EXPECT_EQ(ops.size(), 6);
}

TEST_F(RouterTest, OpenRouteSpellings) {
    InitialisedSignal::instance().complete();
    auto replace = [] { OpenRouteOptions o; o.replace = true; return o; };
    auto go = [] { OpenRouteOptions o; o.go = true; return o; };
    struct Case {
        const char *route;
        OpenRouteOptions options;
        QStringList stack;
        const char *type;
    } cases[] = {
        {"nodes-vip", {}, {"home", "nodes"}, "vip"},
        {"nodesRegular", {}, {"home", "nodes"}, "regular"},
        {"storevip", {}, {"home", "store"}, "vip"},
        {"share-history", {}, {"home", "shareHistory"}, ""},
        {"top-sites", replace(), {"topSites"}, ""},
        {"home", replace(), {"home"}, ""},
        {"faq", go(), {"home", "faq"}, ""},
        {"#faq", {}, {"home", "faq"}, ""},
        {"no-such-route", {}, {"home"}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        router.go("/");
        runTask(openRoute(c.route, &router, c.options));
        EXPECT_EQ(stack(), c.stack);
        EXPECT_EQ(router.pages().last()->args().value("type").toString(), QString(c.type));
    }
    // Query parameters given are used as given.
    router.go("/");
    OpenRouteOptions given;
    given.query = QVariantMap{{"x", "1"}};
    runTask(openRoute("nodes-vip", &router, given));
    EXPECT_FALSE(router.pages().last()->args().value("type").isValid());
    // A router without a view does nothing.
    router.setMounted(false);
    runTask(openRoute("faq", &router));
    EXPECT_EQ(router.currentName(), "nodes");
}

TEST_F(RouterTest, DeepLinksWaitAndRouteInOrder) {
    NavDeps::instance().appVersion = [] { return QStringLiteral("2.3.0"); };
    router.go("/init");
    DeepLinks::instance().startDeepLinkListener(&router);
    LinkSource::instance().deliver("vesk://x/open/store?type=vip");
    LinkSource::instance().deliver("/launch/faq?title=T");
    QCoreApplication::processEvents();
    EXPECT_EQ(router.currentName(), "init");

    runTask(DeepLinks::instance().finishStartupNavigation());
    EXPECT_TRUE(InitialisedSignal::instance().isCompleted());
    ASSERT_TRUE(waitUntil([&] { return router.currentName() == "faq"; }));
    EXPECT_EQ(router.pages().last()->args().value("title"), "T");

    struct Case {
        const char *link;
        QStringList stack;
    } cases[] = {
        {"/launchapp/store?min_version=9.0", {"home"}},             // too new, fallback "/"
        {"/store?max_version=2.2&fallback=%2Ffaq", {"home", "faq"}}, // too old, fallback link
        {"/store?min_version=2.3", {"home", "store"}},
        {"/push?push=faq&faq-title=Help&push=about", {"home", "faq", "about"}},
        {"/nowhere", {"notFound"}},
        {"/push?push=javascript%3Aalert(%7B%7Btoken%7D%7D)", {"home"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        router.go("/");
        runTask(DeepLinks::instance().routeDeepLink(c.link));
        QCoreApplication::processEvents();
        EXPECT_EQ(stack(), c.stack);
    }
    // A link to the screen already shown, with a screen beneath it, goes
    // home first and then to the link's screen.
    router.go("/faq");
    runTask(DeepLinks::instance().routeDeepLink("/faq?title=again"));
    EXPECT_EQ(router.pages().last()->args().value("title"), "again");
}
