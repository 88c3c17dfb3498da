// What the account's screens announce reaches the features above the
// account through the composition root's own connections.
#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/loginpage.h"
#include "support/backendtest.h"

#include <QCoreApplication>

#include <functional>

using namespace vesk;

namespace {

// Each test gets a running backend and the application's full set of objects from the base
// fixture, reached through root(), so the connections under test are the real ones.
class AccountEventsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startReadyBackend();
    }
    void TearDown() override {
        // The region names a node list fetches run on after it.
        test::waitUntil([&] {
            return !root().api.freshness().inFlight(QStringLiteral("node_regions")) &&
                   !root().api.freshness().inFlight(QStringLiteral("node_regions_misc"));
        });
        QCoreApplication::processEvents();
        BackendTest::TearDown();
    }
    // Looks in the secure store itself, so it reports what is really saved and not a copy held by
    // some feature.
    bool nodeSelectionKept() { return test::runTask(root().secure.read(QStringLiteral("node"), 0)).has_value(); }
};

TEST_F(AccountEventsTest, ASignInOnTheLoginPageTheRootBuildsLoadsTheOrdersAndFetchesTheNodeList) {
    const ScreenRoute *route = root().screens.find(QStringLiteral("login"));
    ASSERT_NE(route, nullptr);
    QObject parent;
    // The page state is made by the registered route, so it has the wiring it has in the
    // application. The parent object is passed in to own it for the length of the test.
    auto *page = qobject_cast<LoginPageState *>(route->makeState(QVariantMap(), &parent));
    ASSERT_NE(page, nullptr);
    // The page prepares itself asynchronously, and a non-empty initial focus shows that it is
    // ready for input.
    ASSERT_TRUE(test::waitUntil([&] { return !page->initialFocus().isEmpty(); }));
    page->setIdentifier(QStringLiteral("vip@example.com"));
    page->editPassword(QStringLiteral("vip-pass-1"));
    // There must be no nodes yet, or the last check could pass without the sign-in having done
    // anything.
    ASSERT_FALSE(root().nodes.hasNodes());
    page->submitLogin();
    ASSERT_TRUE(test::waitUntil([&] { return root().account.isSignedIn() && !page->loading(); }));
    // The orders are checked without waiting, since they must be loaded by the time the page stops
    // loading. The node list may arrive later, so it is waited for.
    EXPECT_FALSE(root().orders.enabledAccesses().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return root().nodes.hasNodes(); }));
}

TEST_F(AccountEventsTest, EachAnnouncementReachesTheFeatureItConcerns) {
    // Signing in through the account directly skips the login page and its announcements, so the
    // node list is still unfetched when the first row begins.
    ASSERT_TRUE(test::runTask(root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"))).done());
    // A row sets up its state, names the signal to emit and tells how to see the effect. The
    // signal is held as a member pointer, so one loop can emit them all.
    const struct Case {
        const char *what;
        std::function<void()> arrange;
        void (AccountEvents::*announce)();
        std::function<bool()> reached;
    } cases[] = {
        {"the node list is due", [] {}, &AccountEvents::nodeListDue, [this] { return root().nodes.hasNodes(); }},
        {"signed up: the node selection before goes",
         [this] { test::runTask(root().secure.write(QStringLiteral("node"), QStringLiteral("{}"))); }, &AccountEvents::signedUp,
         [this] { return !nodeSelectionKept(); }},
        // The check again, in a window: it ends, or it offers the configuration's version.
        {"home after a deletion: the interrupted update check runs again",
         [this] {
             // The window and the updating flag together recreate an interrupted check. Either
             // outcome counts as reached: updating ends, or a dialog opens.
             root().router.setMounted(true);
             root().config.setUpdating(true);
         },
         &AccountEvents::returnedHomeAfterDeletion,
         [this] { return !root().updates.isUpdating() || !root().dialogs.dialogs().isEmpty(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // The effect must be absent before the signal goes out, otherwise the wait below would
        // succeed at once and prove nothing. Rows share one application, so this also catches
        // leftovers from an earlier row.
        ASSERT_FALSE(c.reached());
        // The parentheses are required, because a call binds more tightly than the member pointer
        // operator.
        emit(root().accountEvents.*c.announce)();
        EXPECT_TRUE(test::waitUntil(c.reached));
    }
}

} // namespace
