#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"

using namespace vesk;

namespace {

// The account, order and plan holders of the root against the simulated backend.
class OrdersTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        account = &root().account;
        orders = &root().orders;
        plans = &root().plans;
        test::runTask(account->ready());
    }
    void pollAs(const QString &token) { signInAs(token); }
    AccountController *account = nullptr;
    AccessListController *orders = nullptr;
    PlansController *plans = nullptr;
};

TEST_F(OrdersTest, KeepsEnabledAndDisabledOrdersAndDerivesTheFlags) {
    pollAs(QStringLiteral("tok-vip"));
    test::runTask(orders->loadAccesses(QStringLiteral("tok-vip")));
    ASSERT_EQ(orders->enabledAccesses().size(), 1);
    ASSERT_EQ(orders->disabledAccesses().size(), 1);
    EXPECT_EQ(orders->enabledAccesses().first().rmb, 19900);
    EXPECT_FALSE(account->userNeverPurchased());
    EXPECT_FALSE(account->isNewUser());
}

TEST_F(OrdersTest, AnAnswerForATokenNoLongerCurrentFillsNothing) {
    pollAs(QStringLiteral("tok-vip"));
    sim::Fault slow;
    slow.delayMs = 300;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=accesses"), slow);
    auto loading = orders->loadAccesses(QStringLiteral("tok-vip"));
    test::runTask(account->signOut(true)); // the session ends while the answer is on its way
    test::runTask(std::move(loading));
    EXPECT_TRUE(orders->enabledAccesses().isEmpty());
    EXPECT_TRUE(orders->disabledAccesses().isEmpty());
    EXPECT_FALSE(orders->loading());

    pollAs(QStringLiteral("tok-free"));
    auto other = orders->loadAccesses(QStringLiteral("tok-vip")); // another account's token
    test::runTask(std::move(other));
    EXPECT_TRUE(orders->enabledAccesses().isEmpty());
}

// A sign-out while the old session's loads are on their way, then a quick
// sign-in: the new account's orders and plans load at once, and the old
// answers, arriving later, change nothing.
TEST_F(OrdersTest, AQuickReLoginLoadsTheNewAccountsOrdersAndPlans) {
    pollAs(QStringLiteral("tok-ending"));
    sim::Fault slow;
    slow.delayMs = 400;
    slow.times = 2;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=accesses"), slow);
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=price"), slow);
    auto oldOrders = orders->loadAccesses(QStringLiteral("tok-ending"));
    auto oldPlans = plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-ending"), {});
    test::runTask(account->signOut(true));
    // What the sign-out signal does for the window.
    orders->resetAccesses();
    plans->resetPlans();
    sim->clearFaults();

    pollAs(QStringLiteral("tok-vip"));
    test::runTask(orders->loadAccesses(QStringLiteral("tok-vip")));
    const PlansController::Outcome loaded = test::runTask(plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-vip"), {}));
    EXPECT_EQ(orders->enabledAccesses().size(), 1);
    EXPECT_EQ(orders->disabledAccesses().size(), 1);
    EXPECT_EQ(loaded.kind, PlansController::Outcome::Kind::Done);
    EXPECT_EQ(plans->regularPlans().size(), 2);

    test::runTask(std::move(oldOrders));
    test::runTask(std::move(oldPlans));
    EXPECT_EQ(orders->enabledAccesses().size(), 1);
    EXPECT_EQ(plans->regularPlans().size(), 2);
    EXPECT_FALSE(orders->loading());
    EXPECT_FALSE(plans->loading());
}

TEST_F(OrdersTest, PlansSplitSortAndStayFresh) {
    test::runTask(plans->loadPlans(QStringLiteral("vip"), QString(), {}));
    ASSERT_EQ(plans->regularPlans().size(), 2);
    ASSERT_EQ(plans->vipPlans().size(), 2);
    EXPECT_EQ(plans->regularPlans().first()->rmb, 1990);
    LoadPlansOptions fresh;
    fresh.maxAge = std::chrono::seconds(10);
    test::runTask(plans->loadPlans(QStringLiteral("buy"), QString(), fresh));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/dispatch/v2")), 1);
    test::runTask(plans->loadPlans(QStringLiteral("point"), QString(), {}));
    ASSERT_EQ(plans->pointPlans().size(), 2);
    EXPECT_EQ(plans->pointPlans().first()->id, QStringLiteral("3"));
    EXPECT_EQ(plans->vipPlans().size(), 2); // a points load leaves the others
}

} // namespace
