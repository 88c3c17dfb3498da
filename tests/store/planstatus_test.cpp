/*
 * Checks how the time and data left on a plan are shown: as text lines, as an expiry notice in the
 * snack bar, as a status card and as a plan switch dialog. The fixture puts a user into the
 * account with an end time counted from a fixed clock, and the code under test reads that account.
 * Tests of the card change the account while the card exists, so they set the user first and
 * signal the change afterwards.
 */
#include "app/account/accountcontroller.h"
#include "app/store/expirynotice.h"
#include "app/store/myplansection.h"
#include "app/store/planstatuscard.h"
#include "app/store/plantime.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/snackbar.h"
#include "support/asynctest.h"
#include "support/signedinuser.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono;

namespace {

constexpr qint64 kDay = 86400;

// The root's holders over fakes, the English tables loaded, on a fixed clock.
class PlanStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        l10n = &world->l10n;
        l10n->setLanguage(QStringLiteral("en"));
        // The tables arrive asynchronously, so the set-up waits for a key the tests use; without
        // it the text comparisons could run before any English text is there.
        ASSERT_TRUE(test::waitUntil([&] { return l10n->tables().value(QStringLiteral("en")).contains(QStringLiteral("days_display_plus")); }));
        // The clock returns the same field that the end times are computed from, so the time left
        // is exactly what a test asked for, however slowly it runs.
        world->account.setClock([this] { return now; });
        test::runTask(world->account.ready());
    }
    void signInWithTimeLeft(const QString &type, seconds left) {
        User u = test::signedInUser(type);
        // A left of zero puts the end exactly at the present moment.
        u.endTime = now + left;
        u.flow = std::nullopt; // unlimited data: only the time can run out
        world->account.setCurrentUser(u);
        emit world->account.changed();
    }
    test::TestRoot world;
    // Points into world, so it is usable only after SetUp and while the fixture lives.
    LocalisationController *l10n = nullptr;
    Instant now = Instant(seconds(2'000'000'000));
};

TEST_F(PlanStatusTest, DaysLinesMarkAStartedDayWithAPlus) {
    struct Case {
        qint64 seconds;
        const char *line;    // the plan list's days line
        const char *display; // the home indicator's days
    } cases[] = {
        {3 * kDay + 1, "3+ days left", "3+ days"},
        {3 * kDay, "3 days left", "3 days"},
        {kDay - 1, "0+ days left", "0+ days"},
        {0, "0 days left", "0 days"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Whole days are counted and a remainder adds the plus: 259201 seconds is 3 days and 1
        // second, hence 3+, while 86399 seconds is no whole day, hence 0+.
        EXPECT_EQ(planDaysLine(*l10n, c.seconds), QString::fromUtf8(c.line));
        // The first key is the text for a started day, the second the text for an exact number of
        // days.
        EXPECT_EQ(formatPlanDays(*l10n, {QStringLiteral("days_display_plus"), QStringLiteral("days_display")}, c.seconds),
                  QString::fromUtf8(c.display));
    }
}

TEST_F(PlanStatusTest, ClockTimeDropsFractionsAndPadsMinutesAndSeconds) {
    EXPECT_EQ(formatClockTime(hours(2)), QStringLiteral("2:00:00"));
    // 3,661,900 ms is cut to 3661 seconds, which is 1 hour, 1 minute and 1 second; rounding would
    // have shown 1:01:02.
    EXPECT_EQ(formatClockTime(milliseconds(3'661'900)), QStringLiteral("1:01:01"));
    EXPECT_EQ(formatClockTime(milliseconds(59'999)), QStringLiteral("0:00:59"));
    // A negative duration is held at zero instead of showing a minus sign.
    EXPECT_EQ(formatClockTime(milliseconds(-5)), QStringLiteral("0:00:00"));
}

TEST_F(PlanStatusTest, ExpiryNoticeIsDueForPaidPlansWithAWeekOrLessLeft) {
    struct Case {
        const char *what;
        bool signedIn;
        const char *type;
        seconds left;
        bool due;
    } cases[] = {
        {"free, 2 days", true, "free", seconds(2 * kDay), false},
        {"vip, 7 days", true, "vip", seconds(7 * kDay), true},
        {"vip, 7 days and some hours", true, "vip", seconds(7 * kDay + 3600), true},
        {"vip, 8 days", true, "vip", seconds(8 * kDay), false},
        {"vip, run out", true, "vip", seconds(0), true},
        {"regular, 1 day", true, "regular", seconds(kDay), true},
        {"signed out vip", false, "vip", seconds(kDay), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The limit is compared in whole days: 7 days and 3600 seconds still counts as 7 and is
        // due, 8 days is not. A plan that has run out stays due.
        EXPECT_EQ(expiryNoticeDue(c.signedIn, QString::fromLatin1(c.type), c.left), c.due);
    }
}

TEST_F(PlanStatusTest, ExpiryNoticeShowsTenSecondsOnRedOnlyWhenDue) {
    SnackBar &bar = world->snackBar;
    // The free plan goes first, while the bar is still hidden; after the vip case a shown bar
    // would prove nothing.
    signInWithTimeLeft(QStringLiteral("free"), seconds(2 * kDay));
    showExpiryNotice(world->account, bar, *l10n);
    EXPECT_FALSE(bar.shown());
    signInWithTimeLeft(QStringLiteral("vip"), seconds(7 * kDay));
    showExpiryNotice(world->account, bar, *l10n);
    EXPECT_TRUE(bar.shown());
    EXPECT_EQ(bar.text(), QStringLiteral("Your plan ends in 7 days."));
    EXPECT_EQ(bar.background(), QColor::fromRgba(kErrorRed));
}

TEST_F(PlanStatusTest, TheCardCountsTheLastHourDownByTheMinuteAndThenShowsTheEndRed) {
    signInWithTimeLeft(QStringLiteral("vip"), minutes(59));
    // Ticks come every 2 ms here, and each takes a minute off. The account's clock stands still,
    // so the falling time is the card's own count.
    PlanStatusCardState card(PlanStatusCardDeps{world->account, world->navigator, *l10n, milliseconds(2)});
    EXPECT_TRUE(card.countdownRunning());
    EXPECT_FALSE(card.expired());
    EXPECT_FALSE(card.showData());
    // 58 ticks bring the 59 minutes under 61 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return card.expired(); }));
    EXPECT_FALSE(card.countdownRunning());
    // The countdown ends with a minute left, not at zero: 3540 - 58 * 60 = 60 seconds, and the
    // card already calls that expired.
    EXPECT_EQ(card.timeLeft(), seconds(60));
}

TEST_F(PlanStatusTest, TheCardShowsTheFigureThatRanOut) {
    User u = test::signedInUser(QStringLiteral("vip"));
    u.endTime = now + hours(48);
    // Zero data means used up, whereas an empty flow means unlimited.
    u.flow = 0.0;
    u.point = 321;
    world->account.setCurrentUser(u);
    PlanStatusCardState card(PlanStatusCardDeps{world->account, world->navigator, *l10n});
    EXPECT_TRUE(card.dataOut());
    EXPECT_TRUE(card.showData());
    EXPECT_EQ(card.points(), 321);
    EXPECT_FALSE(card.countdownRunning());
    // Time out with data left: the end is the figure shown.
    u.flow = 1024.0;
    u.endTime = now - seconds(5);
    world->account.setCurrentUser(u);
    // The card was built for the earlier user, so this checks that it follows the account instead
    // of keeping its first figures.
    emit world->account.changed();
    EXPECT_TRUE(card.expired());
    EXPECT_FALSE(card.showData());
}

TEST_F(PlanStatusTest, TheSwitchConfirmationWarnsOnlyWhenTheOrderAllowsFewerDevicesThanAreBound) {
    EXPECT_EQ(buildPlanSwitchDialog(*l10n, 1, 2).content, QStringList{l10n->translate(QStringLiteral("switch_plan_confirm_body"))});
    // Equal counts fit, so the warning needs strictly fewer allowed devices than bound ones.
    EXPECT_TRUE(buildPlanSwitchDialog(*l10n, 2, 2).content.isEmpty());
    EXPECT_TRUE(buildPlanSwitchDialog(*l10n, 3, 0).content.isEmpty());
}

} // namespace
