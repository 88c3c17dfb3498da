#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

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
    // The first answer of a request comes late, for a change of account to
    // overtake it.
    void slowFirstAnswer(const QString &path) {
        sim::Fault slow;
        slow.delayMs = 400;
        slow.times = 1;
        sim->setFault(path, slow);
    }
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

// The account changes while the old account's orders are on their way: the
// new account's load goes out at once and its orders are the ones listed.
TEST_F(OrdersTest, AQuickAccountChangeListsTheNewAccountsOrders) {
    pollAs(QStringLiteral("tok-free"));
    slowFirstAnswer(QStringLiteral("/light/dispatch/v2?cmd=accesses"));
    auto oldOrders = orders->loadAccesses(QStringLiteral("tok-free"));
    ASSERT_TRUE(orders->loading());
    // The same token again waits for the load that runs.
    test::runTask(orders->loadAccesses(QStringLiteral("tok-free")));
    EXPECT_TRUE(orders->loading());

    pollAs(QStringLiteral("tok-vip"));
    test::runTask(orders->loadAccesses(QStringLiteral("tok-vip")));
    ASSERT_EQ(orders->enabledAccesses().size(), 1);
    EXPECT_EQ(orders->enabledAccesses().first().oid, QStringLiteral("o102"));
    test::runTask(std::move(oldOrders));
    ASSERT_EQ(orders->enabledAccesses().size(), 1);
    EXPECT_EQ(orders->enabledAccesses().first().oid, QStringLiteral("o102"));
    EXPECT_EQ(orders->disabledAccesses().size(), 1);
    EXPECT_FALSE(orders->loading());
}

// The account changes while the old account's price list is on its way: the
// new account's load goes out at once, its plans are listed without a pull
// to refresh, and the old answer, arriving later, changes nothing.
TEST_F(OrdersTest, AQuickAccountChangeListsTheNewAccountsPlans) {
    pollAs(QStringLiteral("tok-free"));
    slowFirstAnswer(QStringLiteral("/light/dispatch/v2?cmd=price"));
    auto oldPlans = plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-free"), {});
    ASSERT_TRUE(plans->loading());
    // The same token again waits for the load on its way.
    EXPECT_EQ(test::runTask(plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-free"), {})).kind,
              PlansController::Outcome::Kind::Skipped);

    pollAs(QStringLiteral("tok-vip"));
    LoadPlansOptions storePage;
    storePage.maxAge = std::chrono::seconds(10);
    const PlansController::Outcome loaded = test::runTask(plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-vip"), storePage));
    EXPECT_EQ(loaded.kind, PlansController::Outcome::Kind::Done);
    EXPECT_EQ(plans->regularPlans().size(), 2);
    EXPECT_EQ(plans->vipPlans().size(), 2);
    EXPECT_FALSE(plans->loading());

    const PlansController::Outcome old = test::runTask(std::move(oldPlans));
    EXPECT_EQ(old.kind, PlansController::Outcome::Kind::Skipped);
    EXPECT_EQ(plans->regularPlans().size(), 2);
    EXPECT_FALSE(plans->loading());
    EXPECT_FALSE(root().api.freshness().inFlight(QStringLiteral("plansbuy")));
    QStringList askedFor; // in the order of the answers
    for (const auto &r : sim->requests())
        if (r.target.startsWith(QLatin1String("/light/dispatch/v2?cmd=price")))
            askedFor << QUrlQuery(QUrl(r.target).query()).queryItemValue(QStringLiteral("token"));
    EXPECT_EQ(askedFor, (QStringList{QStringLiteral("tok-vip"), QStringLiteral("tok-free")}));
}

// The account counts as new when its one order was paid within the first
// second after the account was created, for the account's own order.
TEST_F(OrdersTest, TheNewUserFlagFollowsTheOnlyOrderPaidAtTheAccountsCreation) {
    pollAs(QStringLiteral("tok-free")); // created 2024-01-01 00:00:00, order o101
    const QString record = sim->users().accountOf(QStringLiteral("tok-free"));
    const auto order = [](const char *oid, const char *paid) {
        return QJsonObject{{"oid", oid}, {"name", "Trial"}, {"type", "free"}, {"state", "enable"},
                           {"paytime", paid}, {"payamount", "{\"rmb\":0}"}, {"time", 86400}, {"end", "2099-01-01 00:00:00"}, {"link", 1}};
    };
    struct Case {
        const char *what;
        QJsonArray accesses;
        bool isNew;
    } cases[] = {
        {"paid 1.9 s after", {order("o101", "2024-01-01 00:00:01.900")}, true},
        {"paid 2 s after", {order("o101", "2024-01-01 00:00:02")}, false},
        {"another order", {order("o555", "2024-01-01 00:00:01")}, false},
        {"a second entry", {order("o101", "2024-01-01 00:00:01"), order("o556", "2024-01-01 00:00:01")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        account->setNewUserFlag(!c.isNew);
        sim->users().setAccesses(record, c.accesses);
        test::runTask(orders->loadAccesses(QStringLiteral("tok-free")));
        EXPECT_EQ(account->isNewUser(), c.isNew);
        EXPECT_TRUE(account->userNeverPurchased()); // nothing was paid for
    }
}

// Orders neither enabled nor disabled are no orders: the flags stay as they were.
TEST_F(OrdersTest, OnlyPendingOrExpiredOrdersLeaveBothFlags) {
    pollAs(QStringLiteral("tok-vip"));
    const QString record = sim->users().accountOf(QStringLiteral("tok-vip"));
    for (const char *state : {"pending", "expired"}) {
        SCOPED_TRACE(state);
        for (const bool flags : {true, false}) {
            account->setNewUserFlag(flags);
            account->setNeverPurchasedFlag(!flags);
            sim->users().setAccesses(record, QJsonArray{QJsonObject{{"oid", "o1"}, {"state", state}, {"paytime", "2024-02-01 12:00:00"},
                                                                     {"payamount", "{\"rmb\":990}"}, {"link", 1}}});
            test::runTask(orders->loadAccesses(QStringLiteral("tok-vip")));
            EXPECT_TRUE(orders->enabledAccesses().isEmpty());
            EXPECT_TRUE(orders->disabledAccesses().isEmpty());
            EXPECT_EQ(account->isNewUser(), flags);
            EXPECT_EQ(account->userNeverPurchased(), !flags);
        }
    }
}

// A price list answered for a language the user has left is loaded again in
// the new one; the screens are told once, when that one is in.
TEST_F(OrdersTest, ALanguageSwitchDuringASlowPriceListLoadsOnceMoreAndNotifiesOnce) {
    sim::Fault slow;
    slow.delayMs = 300;
    slow.times = 1;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=price"), slow);
    int changes = 0;
    QObject watch; // ends the count before the tear-down's changes
    QObject::connect(plans, &PlansController::changed, &watch, [&] { ++changes; });
    auto loading = plans->loadPlans(QStringLiteral("buy"), QString(), {});
    const QString other = root().context.lang() == QLatin1String("en") ? QStringLiteral("zh_hans") : QStringLiteral("en");
    root().context.setLang(other); // what a switch of the language sets
    EXPECT_TRUE(test::runTask(std::move(loading)).done());
    int priceRequests = 0;
    for (const auto &r : sim->requests()) priceRequests += r.target.startsWith(QLatin1String("/light/dispatch/v2?cmd=price"));
    EXPECT_EQ(priceRequests, 2);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(plans->loading());
    EXPECT_EQ(plans->regularPlans().size(), 2);
}

// The backend no longer knows the token: the logged-out dialog, then a
// sign-out that keeps this device registered on the server.
TEST_F(OrdersTest, AnInvalidTokenPriceAnswerEndsTheSessionKeepingTheDevice) {
    pollAs(QStringLiteral("tok-vip"));
    root().router.setMounted(true); // a window shows the pages
    sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=price"), QStringLiteral("invalid token"), 1);
    sim->clearRequests();
    auto loading = plans->loadPlans(QStringLiteral("buy"), QStringLiteral("tok-vip"), {});
    ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.dialogs().isEmpty(); }));
    const QVariantMap dialog = root().dialogs.dialogs().constFirst().toMap();
    EXPECT_EQ(dialog.value(QStringLiteral("title")).toString(), root().l10n.translate(QStringLiteral("device_logged_out_title")));
    root().dialogs.close(dialog.value(QStringLiteral("id")).toInt(), true);
    const PlansController::Outcome outcome = test::runTask(std::move(loading));
    EXPECT_EQ(outcome.kind, PlansController::Outcome::Kind::SessionEnded); // no error for the caller
    EXPECT_FALSE(account->current().has_value());
    EXPECT_FALSE(world->storage->values().contains(QStringLiteral("user")));
    test::runTask(root().api.sendGetRequest(QStringLiteral("/light/link"), GetOptions{.rawBody = true}));
    EXPECT_EQ(sim->receivedCount(QStringLiteral("/api/app/user/token/delete")), 0);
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
