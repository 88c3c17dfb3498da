#include "app/shell/approuter.h"
#include "app/shell/deeplinks.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/openroute.h"
#include "app/shell/routetable.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {
// The routes and their arguments as the features registered them with the
// root, without the screens' states: those start each screen's own work,
// which is not the router's.
ScreenRoutes withoutStates(const ScreenRoutes &registered) {
    ScreenRoutes out;
    for (const QString &name : registered.names()) {
        ScreenRoute route = *registered.find(name);
        route.makeState = {};
        out.add(route);
    }
    return out;
}

// A router over those routes, with the root's start-up signal and account
// holder, a navigator over it (links it cannot route go to the URL opener,
// which hands routes back to it), and a view attached.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override { router.setMounted(true); }
    QStringList stack() const {
        QStringList out;
        for (RoutePage *p : router.pages()) out << (p->notFound() ? QStringLiteral("notFound") : p->name());
        return out;
    }
    void signIn() {
        User u;
        u.data = {{"status", "ok"}};
        u.uid = "42";
        u.name = "a@b.c";
        u.token = "tok";
        r.account.setCurrentUser(u);
    }
    TestRoot world;
    CompositionRoot &r = *world;
    InitialisedSignal &initialised = r.initialised;
    ScreenRoutes screens = withoutStates(r.screens);
    AppRouter router{screens, initialised, [this] { return r.account.isSignedIn(); }, r.analytics};
    UrlOpener urls{*world.launcher, r.analytics, r.context, navigator, r.serviceHosts, r.errors};
    RouteOpener navigator{RouteOpenerDeps{router, urls, r.dialogs, r.l10n, r.config, r.analytics, r.account, r.repair, r.backupDomain, r.errors}};
};
} // namespace

TEST_F(RouterTest, GuardKeepsEarlyLocationsOnTheStartScreen) {
    router.go("/store");
    EXPECT_EQ(router.currentName(), "init");
    // Another early location keeps the start screen's page, and with it the
    // start-up its state runs; going there by name builds it anew.
    RoutePage *start = router.pages().last();
    router.go("/settings");
    EXPECT_EQ(router.pages(), (QList<RoutePage *>{start}));
    router.go("/init");
    EXPECT_NE(router.pages().last(), start);
    EXPECT_EQ(router.currentName(), "init");
    router.go("/store", initialisedMark());
    EXPECT_EQ(stack(), (QStringList{"home", "store"}));

    initialised.complete();
    router.go("/init");
    EXPECT_EQ(router.currentLocation(), "/");
    EXPECT_EQ(router.currentName(), "home");
}

TEST_F(RouterTest, RedirectsAndErrors) {
    initialised.complete();
    signIn();
    ASSERT_TRUE(r.account.isSignedIn());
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
    initialised.complete();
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
    initialised.complete();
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
        runTask(navigator.openRoute(c.route, c.options));
        EXPECT_EQ(stack(), c.stack);
        EXPECT_EQ(router.pages().last()->args().value("type").toString(), QString(c.type));
    }
    // Query parameters given are used as given.
    router.go("/");
    OpenRouteOptions given;
    given.query = QVariantMap{{"x", "1"}};
    runTask(navigator.openRoute("nodes-vip", given));
    EXPECT_FALSE(router.pages().last()->args().value("type").isValid());
    // A router without a view does nothing.
    router.setMounted(false);
    runTask(navigator.openRoute("faq"));
    EXPECT_EQ(router.currentName(), "nodes");
}

// A link (origin outside) may open screens but not end the session by
// itself: the signed-in user is asked; the application's own entry is not.
TEST_F(RouterTest, ALinkAsksBeforeSigningOut) {
    initialised.complete();
    r.hosts.setHostChosen(true);
    router.go("/");
    signIn();
    OpenRouteOptions outside;
    outside.origin = UrlOrigin::Outside;
    auto refused = navigator.openRoute("logout", outside);
    ASSERT_EQ(r.dialogs.openIds().size(), 1);
    EXPECT_TRUE(r.account.isSignedIn());
    r.dialogs.close(r.dialogs.openIds().first()); // dismissed
    runTask(std::move(refused));
    EXPECT_TRUE(r.account.isSignedIn());

    auto confirmed = navigator.openRoute("logout", outside);
    ASSERT_TRUE(r.dialogs.answer(r.l10n.translate("confirm")));
    runTask(std::move(confirmed));
    EXPECT_TRUE(waitUntil([&] { return !r.account.isSignedIn(); }));

    signIn();
    runTask(navigator.openRoute("logout")); // the menu's entry
    EXPECT_TRUE(r.dialogs.openIds().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !r.account.isSignedIn(); }));
}

TEST_F(RouterTest, DeepLinksWaitAndRouteInOrder) {
    // Links of a build of version 2.3.0 (the version rules below are written for it).
    AppContext context(r.prefs, PackageInfo{"Vesk", "com.lumoviq.app", "2.3.0", "1"}, world.device, r.user);
    DeepLinks links(world.links, router, navigator, initialised, r.menus, context, r.errors);
    router.go("/init");
    links.startDeepLinkListener();
    world.links.deliver("vesk://x/open/store?type=vip");
    world.links.deliver("/launch/faq?title=T");
    QCoreApplication::processEvents();
    EXPECT_EQ(router.currentName(), "init");

    runTask(links.finishStartupNavigation());
    EXPECT_TRUE(initialised.isCompleted());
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
        runTask(links.routeDeepLink(c.link));
        QCoreApplication::processEvents();
        EXPECT_EQ(stack(), c.stack);
    }
    // A link to the screen already shown, with a screen beneath it, goes
    // home first and then to the link's screen.
    router.go("/faq");
    runTask(links.routeDeepLink("/faq?title=again"));
    EXPECT_EQ(router.pages().last()->args().value("title"), "again");
}
