/*
 * Checks the text, the ticking and the plan-end dialog of the home screen's time-left indicator. A
 * test gives the root a user with a chosen end time, builds a home state and then reads the
 * indicator or waits for the dialog. The clock never moves, so a plan runs out here through the
 * countdown's own ticks.
 */
#include "hometestsupport.h"

#include "app/connection/timeleftindicator.h"
#include "app/foundation/securevaluestore.h"

using namespace vesk;
using namespace std::chrono;

namespace {

// The home screen's time-left indicator over the root's account holder on a
// fixed clock, its countdown seconds a few milliseconds long.
class TimeLeftTest : public test::HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        answerDialogs = false; // the plan end's dialog stays open until the test closes it
        // The day texts come from the translation tables, which have to be loaded before a text is
        // compared.
        ASSERT_TRUE(test::waitForTables(root().l10n, QStringLiteral("days_display_plus")));
        root().account.setClock([this] { return now; });
    }
    // The end is counted from the fixed clock, and std::nullopt leaves it unset. The order id
    // decides whether a plan end counts as announced already.
    void userEndingIn(std::optional<milliseconds> left, std::optional<QString> oid = QStringLiteral("o1")) {
        User u = test::tunnelUser(QStringLiteral("tok"), QStringLiteral("me@example.com"), QStringLiteral("101"));
        u.data = {{QStringLiteral("status"), QStringLiteral("ok")}};
        u.oid = oid;
        if (left) u.endTime = now + *left;
        root().user.set(u);
    }
    // The result belongs to home, so a reference from an earlier call must not be used once this
    // has run again.
    TimeLeftIndicatorState &indicator() {
        HomeEnvironment env = environment();
        env.timeLeft->second = milliseconds(2);
        home = std::make_unique<HomeState>(env);
        return *home->timeLeft();
    }
    // Open dialogs are told apart by their translated title; each match adds one.
    int expiredDialogs() {
        int n = 0;
        for (const QVariant &d : root().dialogs.dialogs())
            n += d.toMap().value(QStringLiteral("title")).toString() == root().l10n.translate(QStringLiteral("plan_expired_title"));
        return n;
    }
    Instant now = Instant(seconds(2'000'000'000));
};

// One second over 3 days (259200 s) gives "3+ days", exactly 3 days gives "3 days", and a missing
// end counts as run out.
TEST_F(TimeLeftTest, ShowsDaysBeyondTheLastDayAndACountdownWithinIt) {
    struct Case {
        const char *what;
        std::optional<milliseconds> left;
        const char *text;
        bool ticking;
        bool timeOut;
    } cases[] = {
        {"3 days and a second", seconds(3 * 86400 + 1), "3+ days", false, false},
        {"exactly 3 days", seconds(3 * 86400), "3 days", false, false},
        {"no end known", std::nullopt, "0:00:00", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        userEndingIn(c.left, std::nullopt);
        TimeLeftIndicatorState &t = indicator();
        EXPECT_EQ(t.timeText(), QString::fromLatin1(c.text));
        EXPECT_EQ(t.ticking(), c.ticking);
        EXPECT_EQ(t.timeOut(), c.timeOut);
    }
    userEndingIn(hours(2));
    home.reset();
    HomeEnvironment env = environment();
    home = std::make_unique<HomeState>(env); // real seconds: the first text stays
    EXPECT_EQ(home->timeLeft()->timeText(), QStringLiteral("2:00:00"));
    EXPECT_TRUE(home->timeLeft()->ticking());
}

TEST_F(TimeLeftTest, AtZeroThePlanEndIsAnnouncedOncePerOrderAcrossNewScreens) {
    userEndingIn(milliseconds(40));
    TimeLeftIndicatorState &t = indicator();
    ASSERT_TRUE(test::waitUntil([&] { return expiredDialogs() == 1; }));
    EXPECT_TRUE(t.timeOut());
    EXPECT_EQ(t.timeText(), QStringLiteral("0:00:00"));
    root().dialogs.close(root().dialogs.openIds().last());
    ASSERT_TRUE(test::waitUntil([&] { return !t.dialogPending(); }));
    // The stored order id is what keeps the next screen quiet about the same plan end.
    EXPECT_EQ(test::runTask(root().secure.read(QStringLiteral("lastOid"))), QStringLiteral("o1"));

    // The same order on a new home screen: announced already.
    TimeLeftIndicatorState &again = indicator();
    EXPECT_TRUE(again.timeOut());
    // This wait is meant to run out: no dialog may come within 600 ms.
    EXPECT_FALSE(test::waitUntil([&] { return expiredDialogs() > 0; }, milliseconds(600)));

    // Another order is announced.
    userEndingIn(std::nullopt, QStringLiteral("o2"));
    // With no end time the plan counts as over from the start, and "o2" differs from the stored
    // "o1", so the dialog comes without a countdown.
    indicator();
    EXPECT_TRUE(test::waitUntil([&] { return expiredDialogs() == 1; }));
    root().dialogs.close(root().dialogs.openIds().last());
    // Waits until the indicator is done with the closed dialog, so nothing is pending when the
    // fixture is taken down.
    ASSERT_TRUE(test::waitUntil([&] { return !home->timeLeft()->dialogPending(); }));
}

} // namespace
