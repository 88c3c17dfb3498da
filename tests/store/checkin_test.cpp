/*
 * Tests the check-in button's state over the composition root's services and the simulated
 * backend, with a clock and an ad overlay the test controls. Pay times are written into the
 * backend, loadOrders() brings them to the button, and the button is checked in while its newest
 * known check-in is less than a day old. A press asks for the configuration and then sends the
 * check-in, unless nobody is signed in or the switch is not on. The outcome shows as a dialog, an
 * analytics event and the button's look. Tests that need a known check-in make the button first
 * and load the orders after.
 */
#include "rewardstest.h"

#include "app/store/accesslistcontroller.h"
#include "app/store/checkinclock.h"
#include "app/store/checkinstate.h"
#include "sim/backend/simusers.h"
#include "support/recordingadoverlay.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalBlocker>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString kCheckIn = QStringLiteral("/light/dispatch/v2?cmd=checkin");

// The home screen's check-in button over the root's services and the
// simulated backend, on a clock of the test's own.
class CheckInTest : public test::RewardsTest {
protected:
    // The button measures its wait again on the application's returns: the
    // root follows the test's application.
    CheckInTest() { rootOptions.application = qGuiApp; }
    // current() is dereferenced, so an account must be signed in; the call returns when loading
    // has ended.
    void loadOrders() { test::runTask(root().orders.loadAccesses(root().account.current()->token)); }
    // Presses as the user does and waits until the outcome is known.
    void press(CheckInState &state) {
        state.press();
        // A press that ends at once passes here without waiting. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return !state.busy(); }));
    }
    // The fixture's free order of tok-free paid that long ago.
    void freeOrderPaid(std::chrono::milliseconds ago) {
        // Reckoned from the system time, not from the test's clock; the two part once a test
        // advances the clock.
        ASSERT_TRUE(sim->setAccessPayTime(QStringLiteral("tok-free"), QStringLiteral("o101"),
                                          QDateTime::currentDateTimeUtc().addMSecs(-ago.count())));
    }
    void addOrder(const QString &oid, const QString &type, std::chrono::seconds ago) {
        const QString account = sim->users().accountOf(QStringLiteral("tok-free"));
        QJsonArray list = sim->users().accesses(account);
        // name and payamount are JSON kept as text inside the order, and paytime is UTC text in
        // whole seconds.
        list.append(QJsonObject{{"oid", oid},
                                {"name", "{\"en\":\"Order\",\"cn\":\"订单\"}"},
                                {"type", type},
                                {"state", "enable"},
                                {"paytime", QDateTime::currentDateTimeUtc().addSecs(-ago.count()).toString("yyyy-MM-dd HH:mm:ss")},
                                {"payamount", "{\"rmb\":100}"},
                                {"time", 86400},
                                {"end", "2099-01-01 00:00:00"},
                                {"link", 1}});
        sim->users().setAccesses(account, list);
    }
    std::unique_ptr<CheckInState> button() {
        CompositionRoot &r = root();
        return std::make_unique<CheckInState>(CheckInDeps{r.account, r.orders, r.prompts, r.config, r.l10n, r.analytics, r.dialogs,
                                                          r.navigator, ads, clock, r.activity, r.errors});
    }
    QStringList topButtons() {
        QStringList out;
        for (const QVariant &b : topDialog().value(QStringLiteral("buttons")).toList()) out << b.toMap().value("text").toString();
        // The close icon is a flag of its own and not in the button list, so it is added at the
        // end under a fixed name.
        if (topDialog().value(QStringLiteral("closeIcon")).toBool()) out << QStringLiteral("close");
        return out;
    }
    QList<QVariantMap> checkInEvents() {
        QList<QVariantMap> out;
        for (const auto &e : world->sink->events)
            if (e.name == QLatin1String("check_in")) out << e.params;
        return out;
    }

    CheckInClock clock;
    test::RecordingAdOverlay ads;
};

TEST_F(CheckInTest, TheNewestFreeOrderDecidesTheLook) {
    signIn();
    struct Case {
        const char *what;
        std::chrono::hours freePaid;
        std::optional<std::chrono::hours> otherPaid; // a "vip" order
        bool checkedIn;
    } cases[] = {
        {"free order 23 hours ago", 23h, std::nullopt, true},
        {"free order 25 hours ago", 25h, std::nullopt, false},
        {"a newer vip order changes nothing", 25h, 1h, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freeOrderPaid(c.freePaid);
        // n rises only when a vip order is added, so the third case makes v1. That order, an hour
        // old, would count as a fresh check-in if its type were ignored.
        if (c.otherPaid) addOrder(QStringLiteral("v%1").arg(++n), QStringLiteral("vip"), *c.otherPaid);
        // Drops the orders of the case before, so that the button learns its day from the load
        // that follows.
        root().orders.resetAccesses();
        auto state = button();
        loadOrders();
        ASSERT_TRUE(state->lastCheckIn().has_value());
        EXPECT_EQ(state->checkedIn(), c.checkedIn);
        EXPECT_EQ(state->reenablePending(), c.checkedIn);
    }
}

TEST_F(CheckInTest, TheLastCheckInOnlyMovesForwardAndIsForgottenOnSignOut) {
    signIn();
    freeOrderPaid(23h);
    auto state = button();
    loadOrders();
    const auto known = state->lastCheckIn();
    ASSERT_TRUE(known && state->checkedIn());
    // An older free order read later does not move it back.
    freeOrderPaid(30h);
    // 30 hours ago is 7 hours before the known check-in, so the stored time stays. The order set
    // to 2 hours ago further down is 21 hours after it and replaces it.
    loadOrders();
    EXPECT_EQ(state->lastCheckIn(), known);
    EXPECT_TRUE(state->checkedIn());
    // A newer one does.
    freeOrderPaid(2h);
    loadOrders();
    ASSERT_TRUE(state->lastCheckIn());
    EXPECT_GT(*state->lastCheckIn(), *known);

    // Signing out drops the known day together with the pending re-enable, so neither is left for
    // the next account.
    test::runTask(root().account.signOut(true));
    EXPECT_FALSE(state->lastCheckIn().has_value());
    EXPECT_FALSE(state->checkedIn());
    EXPECT_FALSE(state->reenablePending());
}

TEST_F(CheckInTest, TheButtonComesBackOnItsOwnWhenTheDayIsOver) {
    signIn();
    // At most a second and a half of the day is left. The load must finish within it, and the ten
    // seconds allowed below leave ample room for the timer.
    freeOrderPaid(24h - 1500ms);
    auto state = button();
    loadOrders();
    ASSERT_TRUE(state->checkedIn());
    // No other event: the re-enable timer alone turns it back.
    EXPECT_TRUE(test::waitUntil([&] { return !state->checkedIn(); }, 10s));
    EXPECT_FALSE(state->reenablePending());
}

// A timer does not count the time the machine slept: on return the wait is
// measured again against the clock.
TEST_F(CheckInTest, TheWaitIsMeasuredAgainOnReturnAndWhenTheClockMoves) {
    signIn();
    // 60 minutes are left. The two silent advances add 30 and 31, so the day is over by one minute
    // after the second.
    freeOrderPaid(23h);
    auto state = button();
    loadOrders();
    ASSERT_TRUE(state->checkedIn());
    {
        // Time passes unseen, as during a suspend.
        const QSignalBlocker unseen(clock);
        // With its signals blocked the clock cannot tell the button, which is then as unaware as
        // after a suspend. The blocker's scope ends before the application signal is sent.
        clock.advance(30min);
    }
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(state->checkedIn());
    EXPECT_TRUE(state->reenablePending());
    {
        const QSignalBlocker unseen(clock);
        clock.advance(31min);
    }
    // The day is over by now, but going inactive is no return: the old look stays until the
    // activation below.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(state->checkedIn());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(state->checkedIn());
    EXPECT_FALSE(state->reenablePending());

    // The clock is 61 minutes ahead by now: 22 hours ago by the order is 23 by it.
    freeOrderPaid(22h);
    root().orders.resetAccesses();
    auto other = button();
    loadOrders();
    ASSERT_TRUE(other->checkedIn());
    // 59 minutes are left by this clock. The advance is not blocked this time, so the clock's own
    // signal is enough, without any change of the application's state.
    clock.advance(1h);
    EXPECT_FALSE(other->checkedIn());
}

TEST_F(CheckInTest, EachAnswerEndsInItsDialogAndEvent) {
    // The order of the cases matters: the fourth check-in succeeds in the backend, and the fifth
    // runs into it on the same account, without a script.
    struct Case {
        const char *what;
        const char *token;
        std::optional<QString> reason; // scripted on the check-in
        QString title;
        QString message;
        std::optional<QString> type;   // the event's; none for success and plain errors
        bool checkedIn;
    } cases[] = {
        {"not needed", "tok-vip", std::nullopt, tr("checkin_not_needed_title"), tr("checkin_not_needed_msg"), QStringLiteral("not needed"), false},
        {"any other reason", "tok-free", QStringLiteral("system busy"), tr("checkin_failed_title"), QStringLiteral("system busy"), std::nullopt, false},
        {"no reason", "tok-free", std::optional<QString>(std::nullopt), tr("checkin_failed_title"), tr("unexpected_error"), std::nullopt, false},
        {"checked in", "tok-free", std::nullopt, tr("checkin_success_title"), QStringLiteral("Come back tomorrow"), std::nullopt, true},
        {"already", "tok-free", std::nullopt, tr("checked_in_title"), tr("checked_in_msg"), QStringLiteral("checked in"), true},
    };
    sim->setConfigValue(QStringLiteral("checkin_success_msg"), QStringLiteral("Come back tomorrow"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QLatin1String(c.token));
        // An empty reason stands both for a refusal without one and for no script at all, so the
        // case's name decides.
        const bool refusedByScript = QLatin1String(c.what) == QLatin1String("any other reason") || QLatin1String(c.what) == QLatin1String("no reason");
        if (refusedByScript) sim->setReason(kCheckIn, c.reason, 1);
        // Raised before each press so that a success can be seen to clear it and a refusal to
        // leave it.
        root().account.setNewUserFlag(true);
        world->sink->events.clear();
        auto state = button();
        press(*state);
        ASSERT_EQ(root().dialogs.openIds().size(), 1); // the loading dialog is gone
        EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), c.title);
        EXPECT_EQ(topMessage(), c.message);
        EXPECT_EQ(state->checkedIn(), c.checkedIn);
        const bool success = c.title == tr("checkin_success_title");
        EXPECT_EQ(root().account.isNewUser(), !success);
        if (!success) EXPECT_EQ(topButtons(), (QStringList{tr("menu_plan"), QStringLiteral("close")}));
        ASSERT_EQ(checkInEvents().size(), 1);
        const QVariantMap params = checkInEvents().first();
        EXPECT_EQ(params.value(QStringLiteral("value")).toInt(), success ? 1 : 0);
        // The key must be absent, not just empty, when the event has no type.
        EXPECT_EQ(params.contains(QStringLiteral("type")), c.type.has_value());
        if (c.type) EXPECT_EQ(params.value(QStringLiteral("type")).toString(), *c.type);
        closeAll();
    }
}

// The backend counts a check-in the orders do not show yet: the known one,
// a day old, does not keep the button available.
TEST_F(CheckInTest, AlreadyCheckedInTurnsThePaleLookEvenWhenTheKnownCheckInIsOld) {
    signIn();
    freeOrderPaid(25h);
    auto state = button();
    loadOrders();
    ASSERT_TRUE(state->lastCheckIn().has_value());
    ASSERT_FALSE(state->checkedIn());
    // The orders still show a check-in 25 hours old, so the refusal itself must supply the new
    // day.
    sim->setReason(kCheckIn, QStringLiteral("already checkin"), 1);
    press(*state);
    EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), tr("checked_in_title"));
    EXPECT_TRUE(state->checkedIn());
    EXPECT_TRUE(state->reenablePending());
    // Orders read again keep it: the day only moves forward.
    loadOrders();
    // The load brought the 25-hour-old time again, which is older than the one the refusal left.
    EXPECT_TRUE(state->checkedIn());
    closeAll();
}

TEST_F(CheckInTest, ASwitchThatIsNotOnShowsTheOffDialogAndSendsNothing) {
    signIn();
    struct Case {
        std::optional<QString> status;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("off"), QStringLiteral("Closed")},
        {QStringLiteral("true"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.value_or(QStringLiteral("(absent)")).toStdString());
        // Without a value the key is absent from the configuration. The second case shows that the
        // text "true" does not count as on.
        sim->setConfigValue(QStringLiteral("checkin_status"), c.status);
        sim->setConfigValue(QStringLiteral("checkin_off_msg"), c.message);
        sim->clearRequests();
        auto state = button();
        press(*state);
        ASSERT_EQ(root().dialogs.openIds().size(), 1);
        EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), tr("checkin_off_title"));
        // The configuration's own message wins; the translation is the fallback.
        EXPECT_EQ(topMessage(), c.message.value_or(tr("checkin_off_msg")));
        EXPECT_EQ(sent(kCheckIn).size(), 0);
        closeAll();
    }
}

TEST_F(CheckInTest, SignedOutShowsTheAccountPromptAndSendsNothing) {
    auto state = button();
    sim->clearRequests();
    press(*state);
    EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), tr("account_required_title"));
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(sent(kCheckIn).size(), 0);
    closeAll();
}

TEST_F(CheckInTest, NothingStaysBusyOrLoadingWhenTheSessionEndsOrTheButtonGoes) {
    signIn();
    // This reason ends the session instead of being shown: no dialog stays, no event is sent, and
    // the test has to sign in again afterwards.
    sim->setReason(kCheckIn, QStringLiteral("invalid token"), 1);
    auto state = button();
    press(*state);
    EXPECT_TRUE(root().dialogs.openIds().isEmpty());
    EXPECT_TRUE(checkInEvents().isEmpty());

    // The button goes while the configuration is on its way.
    signIn();
    // The delay holds the press at its configuration request, so the button can be destroyed
    // before a check-in goes out.
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), sim::Fault{.delayMs = 400});
    sim->clearRequests();
    ads.regions.clear();
    auto going = button();
    going->press();
    EXPECT_EQ(ads.regions, QStringList{QStringLiteral("checkin")});
    ASSERT_TRUE(going->busy());
    ASSERT_EQ(root().dialogs.openIds().size(), 1);
    going.reset();
    // The loading dialog must close although the state that opened it is gone.
    EXPECT_TRUE(test::waitUntil([&] { return root().dialogs.openIds().isEmpty(); }));
    EXPECT_EQ(sent(kCheckIn).size(), 0);
}

} // namespace
