#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"
#include "platform/memorysecurestorage.h"

using namespace vesk;

namespace {

class OrdersTest : public test::BackendTest {
protected:
    OrdersTest() { translatedTexts = true; }
    void SetUp() override {
        BackendTest::SetUp();
        ServiceRegistry::instance().registerInstance<SecureStorage>(QStringLiteral("secure"),
                                                                    std::make_shared<MemorySecureStorage>(QStringLiteral("t")));
        AccountHooks::reset();
        AccountHooks::instance().buildMenus = [] {};
        AccountHooks::instance().viewContext = [] { return false; };
        startBackend();
        root = std::make_unique<QObject>();
        account = new AccountController(root.get());
        orders = new AccessListController(root.get());
        plans = new PlansController(root.get());
        test::runTask(account->ready());
    }
    void TearDown() override {
        root.reset();
        AccountHooks::reset();
        BackendTest::TearDown();
    }
    void pollAs(const QString &token) {
        StatusPollOptions poll;
        poll.token = token;
        test::runTask(account->refreshUserStatus(poll));
        ASSERT_TRUE(account->isSignedIn());
    }
    std::unique_ptr<QObject> root;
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
    test::runTask(account->signOut({}, true)); // the session ends while the answer is on its way
    test::runTask(std::move(loading));
    EXPECT_TRUE(orders->enabledAccesses().isEmpty());
    EXPECT_TRUE(orders->disabledAccesses().isEmpty());
    EXPECT_FALSE(orders->loading());

    pollAs(QStringLiteral("tok-free"));
    auto other = orders->loadAccesses(QStringLiteral("tok-vip")); // another account's token
    test::runTask(std::move(other));
    EXPECT_TRUE(orders->enabledAccesses().isEmpty());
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
