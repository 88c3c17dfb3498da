/*
 * Drives the store page's state over a composition root and a simulated backend on loopback,
 * checking plan preselection, the device stepper, refreshing and checkout. A test gets its
 * StoreState from open(), which waits for the plans to load, then acts on it and reads back its
 * properties, the root's dialogs and the simulator's request count. Root and simulator belong to
 * the fixture, so cases looped over inside one test share them and must leave no dialog behind.
 */
#include "support/backendtest.h"
#include "storedeps.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/store/planscontroller.h"
#include "app/store/storestate.h"

using namespace vesk;

namespace {

// The store page's state over the root's services and the simulated backend.
class StoreStateTest : public test::BackendTest {
protected:
    void SetUp() override {
        // The order matters: the base builds the world, startBackend() makes the simulator its
        // host, and only then do the account and the configuration load against it.
        BackendTest::SetUp();
        startBackend();
        test::runTask(root().account.ready());
        // Fresh enough for the page, which then has no refresh in flight
        // when a test ends.
        test::runTask(root().config.refresh());
    }
    void signIn() { signInAs(QStringLiteral("tok-free")); }
    std::unique_ptr<StoreState> open(PlanRouteArgs args = {}) {
        auto state = std::make_unique<StoreState>(test::storeDeps(root()), args);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        // After a timeout the state is still handed to the test.
        EXPECT_TRUE(test::waitUntil([&] { return !state->vipCards().isEmpty() && !root().plans.loading(); }));
        return state;
    }
    int paymentRequests() { return sim->requestCount(QStringLiteral("/light/spy/pay/v2")); }
};

// Tab 0 is "regular" and tab 1 "vip". Plan 12 starts at 2 devices and takes 20 extra ones, so a
// preset of 50 is cut to 22, 1 is raised to 2, and 5 and 9 are kept.
TEST_F(StoreStateTest, PresetsApplyToTheFirstSelectionClampedToTheExtraDevices) {
    struct Case {
        const char *type;
        const char *pid;
        std::optional<qint64> devices;
        int tab;
        const char *selected;
        int count;
    } cases[] = {
        {"vip", "12", 5, 1, "12", 5},
        {"vip", "12", 50, 1, "12", 22},
        {"vip", "12", 1, 1, "12", 2},
        {"regular", "12", std::nullopt, 1, "12", 2}, // the plan's own tab wins
        {"regular", nullptr, std::nullopt, 0, "8", 1}, // the first recommended plan of the tab
        {"vip", nullptr, 9, 1, "12", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.pid ? c.pid : "-"));
        PlanRouteArgs args;
        args.type = QLatin1String(c.type);
        args.vip = args.type == QLatin1String("vip");
        // With no pid the field keeps its default, and the state has to pick the plan from the
        // tab.
        if (c.pid) args.pid = QLatin1String(c.pid);
        args.devices = c.devices;
        auto state = open(args);
        EXPECT_EQ(state->currentTab(), c.tab);
        EXPECT_EQ(state->selectedPid(), QLatin1String(c.selected));
        EXPECT_EQ(state->deviceCount(), c.count);
    }
}

TEST_F(StoreStateTest, TheStepperStaysWithinThePlansDevicesAndTheExtraOnes) {
    PlanRouteArgs args;
    args.pid = QStringLiteral("7");
    auto state = open(args);
    ASSERT_EQ(state->selectedPid(), QStringLiteral("7"));
    EXPECT_FALSE(state->canDecrease());
    state->increase();
    state->increase();
    EXPECT_EQ(state->deviceCount(), 3);
    EXPECT_TRUE(state->totalText().endsWith(QLatin1String("59.7")));
    EXPECT_EQ(state->deviceLabel(), root().l10n.translate(QStringLiteral("checkout_device_plural")));
    // Thirty steps from 3 would reach 33, so the calls past the limit must change nothing. The
    // plan covers 1 device and allows 20 extra, which gives the 21 expected further down.
    for (int i = 0; i < 30; ++i) state->increase();
    EXPECT_EQ(state->deviceCount(), 1 + state->maxExtraDevices());
    EXPECT_FALSE(state->canIncrease());
    // Tapping the selected plan keeps the count; another plan resets it.
    state->selectCard(QStringLiteral("regular"), 0);
    // Card 0 of the regular tab is plan 7, the one already selected, although a page opened on
    // this tab without a pid picks plan 8.
    ASSERT_EQ(state->selectedPid(), QStringLiteral("7"));
    EXPECT_EQ(state->deviceCount(), 21);
    state->selectCard(QStringLiteral("vip"), 0);
    // The 21 devices are not carried over: the count falls back to what the new plan starts with.
    EXPECT_EQ(state->deviceCount(), 2);
}

TEST_F(StoreStateTest, PullingToRefreshConfirmsForAMomentOrReportsTheFailure) {
    auto state = open();
    state->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return state->refreshState() == QLatin1String("done"); }));
    // "done" clears itself after a moment, so the wait above has to catch it while it shows.
    EXPECT_TRUE(test::waitUntil([&] { return state->refreshState().isEmpty(); }));
    sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=price"), QStringLiteral("system busy"));
    state->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return state->refreshState() == QLatin1String("failed"); }));
    // Passes only by running out the full 1500 ms, which shows that "failed" stays where "done"
    // would go away.
    EXPECT_FALSE(test::waitUntil([&] { return state->refreshState() != QLatin1String("failed"); }, std::chrono::milliseconds(1500)));
}

TEST_F(StoreStateTest, SignedOutCheckoutShowsTheAccountPromptAndSendsNothing) {
    PlanRouteArgs args;
    args.pid = QStringLiteral("7");
    auto state = open(args);
    // The task is held, not run to its end: it stays suspended until the prompt closes, and
    // runTask() here would throw after its 20 seconds.
    auto checkout = state->startCheckout(QStringLiteral("creditcard"));
    ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.openIds().isEmpty(); }));
    EXPECT_EQ(root().dialogs.dialogs().last().toMap().value(QStringLiteral("title")).toString(),
              root().l10n.translate(QStringLiteral("account_required_title")));
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(paymentRequests(), 0);
    // The prompt dismissed, the checkout ends without a request.
    for (int id : root().dialogs.openIds()) root().dialogs.close(id);
    // Finishing the task before the second count catches a request sent after the prompt was
    // dismissed.
    test::runTask(std::move(checkout));
    EXPECT_EQ(paymentRequests(), 0);
}

TEST_F(StoreStateTest, EveryCheckoutEndReleasesBusyAndTheLoadingDialog) {
    // One sign-in serves all the cases, so a case added after the one that ends the session would
    // have to sign in again.
    signIn();
    struct Case {
        const char *what;
        std::optional<QString> reason;
        bool errorDialog;
    } cases[] = {
        {"refused", QStringLiteral("system busy"), true},
        {"answered", std::nullopt, false},
        {"session ended", QStringLiteral("invalid token"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one simulator. The refusal is set with a count of 1 so that the
        // "answered" case, which sets no reason, is not refused as well.
        if (c.reason) sim->setReason(QStringLiteral("/light/spy/pay/v2"), c.reason, 1);
        PlanRouteArgs args;
        args.pid = QStringLiteral("7");
        auto state = open(args);
        ASSERT_TRUE(state->hasSelection());
        test::runTask(state->startCheckout(QStringLiteral("creditcard")));
        EXPECT_FALSE(state->busy());
        EXPECT_FALSE(root().plans.checkoutBusy());
        // Only the failure dialog may stay open; the loading dialog is gone.
        test::waitUntil([&] { return root().dialogs.openIds().size() <= (c.errorDialog ? 1 : 0); }, std::chrono::seconds(2));
        // The result of the wait above is ignored; this comparison decides, and its message shows
        // the actual number.
        EXPECT_EQ(root().dialogs.openIds().size(), c.errorDialog ? 1 : 0);
        // A count of 1 could also be a loading dialog that never closed, so the title has to tell
        // them apart.
        if (c.errorDialog) {
            EXPECT_EQ(root().dialogs.dialogs().last().toMap().value(QStringLiteral("title")).toString(),
                      root().l10n.translate(QStringLiteral("checkout_failed")));
        }
        // The next case counts open dialogs from zero.
        for (int id : root().dialogs.openIds()) root().dialogs.close(id);
    }
}

} // namespace
