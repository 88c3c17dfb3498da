/*
 * Drives the redeem page's state against a simulated backend and checks the requests it sends, the
 * dialogs it opens and when it stops being busy. A submitted code is checked on the client, sent
 * with the session's token and answered by one outcome dialog. Tests clear the recorded requests
 * before submitting, so that counts cover only that press, and close the dialogs afterwards, since
 * the open ones are shared by the whole root.
 */
#include "rewardstest.h"

#include "storedeps.h"
#include "app/foundation/logsink.h"
#include "app/store/planscontroller.h"
#include "app/store/redeemstate.h"

using namespace vesk;

namespace {

// Also used as a prefix when matching requests, because the card number, the token and further
// parameters follow it.
const QString kCard = QStringLiteral("/light/dispatch/v2?cmd=card");
const QString kStatus = QStringLiteral("/light/dispatch/v2?cmd=status");

// The redeem page's state over the root's services and the simulated backend.
class RedeemTest : public test::RewardsTest {
protected:
    StoreScreenDeps deps() { return test::storeDeps(root()); }
    // Submits as the button does and waits until the outcome is known.
    void submit(RedeemState &state) {
        state.submit();
        // This ASSERT leaves only the helper on a timeout; the calling test goes on, and its own
        // checks run against an unfinished state.
        ASSERT_TRUE(test::waitUntil([&] { return !state.busy(); }));
    }
};

TEST_F(RedeemTest, EachAnswerEndsInItsDialogWithBusyAndLoadingReleased) {
    signIn();
    struct Case {
        const char *what;
        QString typed;
        // Tells a code stopped on the client from one the backend refused; both end in the same
        // dialog title.
        std::optional<QString> sentCode; // none: nothing sent
        QString title;
        QString message;
    } cases[] = {
        {"spaces around the code", QStringLiteral("  VESK-30DAYS  "), QStringLiteral("VESK-30DAYS"), tr("redeem_success"), QString()},
        {"only spaces", QStringLiteral("   "), std::nullopt, tr("redeem_failed"), tr("redemption_code_required")},
        {"an ampersand", QStringLiteral("AB&C"), std::nullopt, tr("redeem_failed"), tr("invalid_character")},
        {"a hash", QStringLiteral("AB#1"), std::nullopt, tr("redeem_failed"), tr("invalid_character")},
        {"unknown", QStringLiteral("NOPE"), QStringLiteral("NOPE"), tr("redeem_failed"), tr("redemption_code_invalid")},
        {"used up", QStringLiteral("VESK-USED"), QStringLiteral("VESK-USED"), tr("redeem_failed"), QStringLiteral("used up")},
        {"refused without a reason", QStringLiteral("VESK-MUTE"), QStringLiteral("VESK-MUTE"), tr("redeem_failed"), tr("unexpected_error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim->clearRequests();
        RedeemState state(deps(), c.typed);
        submit(state);
        // Exactly one dialog must be left, so a loading dialog that was not closed would fail here
        // even if the outcome showed.
        ASSERT_EQ(root().dialogs.openIds().size(), 1); // the loading dialog is gone
        EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), c.title);
        // An empty message in the table means the text is not compared, as in the success case.
        if (!c.message.isEmpty()) EXPECT_EQ(topMessage(), c.message);
        const QStringList sentCards = sent(kCard);
        if (!c.sentCode) {
            EXPECT_TRUE(sentCards.isEmpty());
            EXPECT_EQ(state.code(), c.typed); // kept for the user to mend
        } else {
            ASSERT_EQ(sentCards.size(), 1);
            // The spaces around the code are gone by now: the typed "  VESK-30DAYS  " is sent as
            // VESK-30DAYS.
            EXPECT_TRUE(sentCards.first().startsWith(kCard + QStringLiteral("&cardno=") + *c.sentCode + QStringLiteral("&token=tok-free&")))
                << sentCards.first().toStdString();
        }
        // The next case again expects a single open dialog.
        closeAll();
    }
}

TEST_F(RedeemTest, AnAcceptedCodeReadsTheAccountAgainAndEmptiesTheFieldOnceTheDialogCloses) {
    signIn();
    // The end time is kept as text, because reading the account again can replace the current
    // user. A user without an end gives an empty text, which differs from any formatted time.
    const QString endBefore = root().account.current()->endTime ? formatUtcDateTime(*root().account.current()->endTime) : QString();
    RedeemState state(deps(), QStringLiteral("VESK-7DAYS"));
    sim->clearRequests();
    state.submit();
    ASSERT_TRUE(test::waitUntil([&] { return topDialog().value(QStringLiteral("title")).toString() == tr("redeem_success"); }));
    // The status was read again before the dialog showed; the code stays in view meanwhile.
    EXPECT_EQ(sent(kStatus).size(), 1);
    EXPECT_EQ(root().account.current()->type, QStringLiteral("vip"));
    EXPECT_EQ(state.code(), QStringLiteral("VESK-7DAYS"));
    // Busy ends while the outcome dialog is still open; only the clearing of the field waits for
    // the answer.
    EXPECT_FALSE(state.busy());
    // The dialog is answered by the text of its first button, which works in whatever language is
    // loaded.
    ASSERT_TRUE(root().dialogs.answer(topDialog().value(QStringLiteral("buttons")).toList().first().toMap().value("text").toString()));
    EXPECT_TRUE(test::waitUntil([&] { return state.code().isEmpty(); }));
    EXPECT_NE(formatUtcDateTime(*root().account.current()->endTime), endBefore);
}

TEST_F(RedeemTest, TwoQuickPressesSendOneRequest) {
    signIn();
    RedeemState state(deps(), QStringLiteral("NOPE"));
    sim->clearRequests();
    state.submit();
    // No events are processed between the two presses, so the first must mark the state busy
    // before it returns; a flag set later would let a second request through.
    state.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(sent(kCard).size(), 1);
    closeAll();
}

TEST_F(RedeemTest, SignedOutShowsTheAccountPromptAndSendsNothing) {
    RedeemState state(deps(), QStringLiteral("VESK-30DAYS"));
    sim->clearRequests();
    state.submit();
    // Waits for the dialog and not for busy to end, as busy alone would not show that the prompt
    // had opened.
    ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.openIds().isEmpty(); }));
    EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), tr("account_required_title"));
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(sent(kCard).isEmpty());
    closeAll();
}

TEST_F(RedeemTest, NothingStaysBusyOrLoadingWhenTheSessionEndsOrThePageGoes) {
    signIn();
    // The backend answers the card request as if the session were over, which must end the flow
    // without an outcome of its own.
    sim->setReason(kCard, QStringLiteral("invalid token"), 1);
    RedeemState state(deps(), QStringLiteral("VESK-30DAYS"));
    submit(state);
    // No window: the logged-out dialog is not shown, and no outcome dialog either.
    EXPECT_TRUE(root().dialogs.openIds().isEmpty());

    // The page goes while the code is on its way: the loading dialog goes too.
    signIn();
    // The delay keeps the request under way long enough for the state to be destroyed before the
    // answer comes.
    sim->setFault(kCard, sim::Fault{.delayMs = 400});
    auto going = std::make_unique<RedeemState>(deps(), QStringLiteral("NOPE"));
    going->submit();
    ASSERT_TRUE(going->busy());
    ASSERT_EQ(root().dialogs.openIds().size(), 1);
    // The flow outlives the state: it still finishes and shows the failure, so after this point it
    // must not touch the destroyed state.
    going.reset();
    EXPECT_TRUE(test::waitUntil([&] { return topDialog().value(QStringLiteral("title")).toString() == tr("redeem_failed"); }));
    EXPECT_EQ(root().dialogs.openIds().size(), 1); // the outcome, not the loading dialog
    closeAll();
}

// Whatever the rule lets through reaches the backend as typed: every
// character of the code is part of the one value, and neither the code nor
// the token is written to the log.
TEST_F(RedeemTest, ACodeWithQueryCharactersArrivesAsTypedAndIsNeverLogged) {
    const QString code = QStringLiteral("A&B#C+D=E%F?G/H");
    QJsonObject cards = sim->fixtureObject(QStringLiteral("cards"));
    QJsonObject list = cards.value("cards").toObject();
    // The backend accepts exactly this code, so success proves that it arrived whole; cut at the
    // ampersand it would be A, which is not the code added here.
    list.insert(code, QJsonObject{{"days", 1}, {"type", "regular"}});
    cards.insert("cards", list);
    sim->setFixture(QStringLiteral("cards"), cards);
    // The usual rule refuses an ampersand or a hash before sending, so it is replaced by one that
    // forbids only the semicolon.
    sim->setConfigValue(QStringLiteral("invalid_input_regex"), QStringLiteral("[;]"));
    // The client has to fetch the configuration again before the new rule applies; the next line
    // makes sure it did.
    test::runTask(root().config.refresh());
    ASSERT_EQ(root().config.value(QStringLiteral("invalid_input_regex")), QStringLiteral("[;]"));
    signIn();
    QStringList logged;
    setLogObserver([&](const QString &line) { logged << line; });
    RedeemState state(deps(), code);
    submit(state);
    // The observer holds a reference to the local list, so it is removed before the list goes
    // away.
    setLogObserver({});
    EXPECT_EQ(topDialog().value(QStringLiteral("title")).toString(), tr("redeem_success")) << topMessage().toStdString();
    ASSERT_EQ(sent(kCard).size(), 1);
    // Every reserved character is percent-encoded: & as %26, # as %23, + as %2B, = as %3D, % as
    // %25, ? as %3F and / as %2F. A bare ampersand would start a new parameter, and a bare plus
    // could be read as a space.
    EXPECT_TRUE(sent(kCard).first().startsWith(kCard + QStringLiteral("&cardno=A%26B%23C%2BD%3DE%25F%3FG%2FH&token=tok-free&")))
        << sent(kCard).first().toStdString();
    for (const QString &line : logged) {
        // Looks for the code both as typed and in its encoded form, since a logged request would
        // hold the second.
        EXPECT_FALSE(line.contains(QLatin1String("B#C"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("A%26B"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("tok-free"))) << line.toStdString();
    }
    closeAll();
}

TEST_F(RedeemTest, TheDescriptionIsForSignedInUsersOfAPaidPlan) {
    // One state is kept through all the sign-ins below, so the description has to follow the
    // account and cannot be settled at construction.
    RedeemState state(deps(), QString());
    EXPECT_FALSE(state.showDescription());
    struct Case {
        const char *token;
        bool shown;
    } cases[] = {{"tok-free", false}, {"tok-vip", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        signIn(QLatin1String(c.token));
        EXPECT_EQ(state.showDescription(), c.shown);
    }
    // Works on a copy of the user and changes only the type, which shows that regular counts as a
    // paid plan as well as vip.
    User regular = *root().account.current();
    regular.type = QStringLiteral("regular");
    root().account.setCurrentUser(regular);
    EXPECT_TRUE(state.showDescription());
}

} // namespace
