// The referral page's state, its share sheet and the device-refer page over
// the root's services and the simulated backend.
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/store/devicereferstate.h"
#include "app/store/pointshistorystate.h"
#include "app/store/planscontroller.h"
#include "app/store/referralsharesheet.h"
#include "app/store/referralstate.h"
#include "app/ui/snackbar.h"

#include <QQuickItem>

using namespace vesk;

namespace {

TEST(ReferralLink, TheUidFollowsTheConfiguredLinkWithTheRightSeparator) {
    struct Case {
        std::optional<QString> configured;
        std::optional<QString> uid;
        QString expected;
    } cases[] = {
        {QStringLiteral("https://r.x/i"), QStringLiteral("42"), QStringLiteral("https://r.x/i?u=42")},
        {QStringLiteral("https://r.x/i?a=1"), QStringLiteral("42"), QStringLiteral("https://r.x/i?a=1&u=42")},
        {std::nullopt, QStringLiteral("42"), QString()},
        {QString(), QStringLiteral("42"), QString()},
        {QStringLiteral("https://r.x/i"), std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(buildReferralLink(c.configured, c.uid), c.expected);
    }
}

// The cost is a whole-number division by ten: 125 gives 12 and 9 gives 0. A cost of 0 is still a
// cost, whereas missing, unreadable or fractional points such as 12.5 give none. Whole numbers are
// also accepted as text.
TEST(PointsCost, AWholeNumberOfPointsCostsATenthRoundedDown) {
    struct Case {
        const char *what;
        std::optional<QVariantMap> price;
        std::optional<qint64> expected;
    } cases[] = {
        {"120", QVariantMap{{"points", 120}}, 12},
        {"125 as text", QVariantMap{{"points", "125"}}, 12},
        {"9", QVariantMap{{"points", 9}}, 0},
        {"none", QVariantMap{{"rmb", 100}}, std::nullopt},
        {"not a number", QVariantMap{{"points", "many"}}, std::nullopt},
        {"a fraction", QVariantMap{{"points", 12.5}}, std::nullopt},
        {"no price", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pointsCost(c.price), c.expected);
    }
}

// Runs the referral pages over a started backend and gives the tests views of what left the
// client: price requests, dialogs, and share events in analytics. The tests choose the account
// themselves, so each starts signed out unless it calls useAccount.
class ReferralTest : public test::BackendTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the backend and the root used below belong to it;
        // waiting for the account keeps its start-up from overlapping a test's sign-in.
        BackendTest::SetUp();
        startBackend();
        test::runTask(root().account.ready());
    }
    void useAccount(const char *token) { signInAs(QLatin1String(token)); }
    // The values are given by position, so their order must follow the fields of
    // ReferralScreenDeps. Sharing and image files come from the test world, which lets a test read
    // what was copied or shared.
    ReferralScreenDeps deps() {
        CompositionRoot &r = root();
        return ReferralScreenDeps{r.account, r.plans,     r.api, r.prompts, r.config, r.l10n, r.analytics, r.dialogs, r.navigator,
                                  r.ads,     *world->share, *world->imageFiles, r.viewImages, r.snackBar, r.errors};
    }
    // Counts by prefix, which leaves out the parameters that vary. The method is part of the
    // prefix, so price requests for other payment methods are not counted.
    int pointPriceRequests() {
        int n = 0;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(QLatin1String("/light/dispatch/v2?cmd=price&method=point&"))) ++n;
        return n;
    }
    // Waits until no load of the points plans is in flight. That suits both kinds of opening: a
    // page that loads is returned with its answer in, and a page that finds fresh plans is
    // returned at once. A timeout is not reported here and shows up in the caller's checks.
    std::unique_ptr<ReferralState> open() {
        auto state = std::make_unique<ReferralState>(deps());
        test::waitUntil([&] { return !root().api.freshness().inFlight(QStringLiteral("planspoint")); });
        return state;
    }
    // The texts under the top dialog's title.
    QStringList topMessages() {
        QStringList out;
        for (const QVariant &m : topDialog().value("messages").toList()) out << m.toMap().value("text").toString();
        return out;
    }
    // Gives an empty map when no dialog is open, so a wait can look up a title before the dialog
    // exists and simply find an empty text.
    QVariantMap topDialog() { return root().dialogs.dialogs().isEmpty() ? QVariantMap() : root().dialogs.dialogs().last().toMap(); }
    // Closes every dialog and lets the flows that awaited them run to their end.
    void closeDialogs() {
        for (int id : root().dialogs.openIds()) root().dialogs.close(id);
        // The condition is never true, so this just lets events run for 200 ms. The flows waiting
        // on the closed dialogs resume in that time, and checks made afterwards see their final
        // state.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    // Returns the methods in the order the events were recorded, so a test can compare the whole
    // list and notice an extra event as well as a missing one.
    QStringList shareMethods() {
        QStringList out;
        for (const QJsonObject &e : analyticsEvents())
            if (e.value("event").toString() == QLatin1String("share")) out << e.value("params").toObject().value("method").toString();
        return out;
    }
};

TEST_F(ReferralTest, PointsPlansLoadOncePerMinuteAndAgainForAnotherAccount) {
    useAccount("tok-free");
    auto page = open();
    EXPECT_EQ(pointPriceRequests(), 1);
    ASSERT_EQ(page->planRows().size(), 2);
    // The first plan is chosen without a tap; its cost is a tenth of its points.
    EXPECT_EQ(page->selectedPid(), QStringLiteral("13"));
    // The cost is part of a translated text, so the expected value is put together from the same
    // table: 120 points give "12 " and the unit.
    EXPECT_EQ(page->planRows().first().toMap().value("cost").toString(),
              QStringLiteral("12 ") + root().l10n.translate(QStringLiteral("history_balance")));
    EXPECT_EQ(page->points(), 12);
    EXPECT_EQ(page->shareCode(), QStringLiteral("101"));

    // The first page's plans are still fresh, so opening a second page must leave the count at 1.
    // Both pages stay alive on purpose, because the change of account below reaches each of them.
    auto again = open();
    EXPECT_EQ(pointPriceRequests(), 1);
    // A notification that keeps the uid loads nothing.
    useAccount("tok-free");
    EXPECT_EQ(pointPriceRequests(), 1);
    // Another account: its plans, however fresh the last load.
    useAccount("tok-vip");
    // The count goes from 1 to 2 if the pages share a load, or to 3 if each starts its own. The
    // result of this wait is ignored because both are right, and the bounds below accept either.
    test::waitUntil([&] { return pointPriceRequests() == 3; }, std::chrono::seconds(3));
    test::waitUntil([&] { return !root().api.freshness().inFlight(QStringLiteral("planspoint")); });
    // One load per open page at most: the second page finds the first one's in flight.
    EXPECT_GE(pointPriceRequests(), 2);
    EXPECT_LE(pointPriceRequests(), 3);
    // The page opened for the first account now shows the second one's code, so the code is taken
    // from the current account.
    EXPECT_EQ(page->shareCode(), QStringLiteral("102"));
}

TEST_F(ReferralTest, RedeemAsksFirstAndCancellingSendsNothing) {
    struct Case {
        const char *token;
        // The confirmation carries an extra text for the vip account only; the free account sees
        // the question without it.
        bool withMessage;
    } cases[] = {{"tok-free", false}, {"tok-vip", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        useAccount(c.token);
        auto page = open();
        // Redeeming needs a chosen plan, and the page chooses the first one itself once the plans
        // are loaded.
        ASSERT_TRUE(page->hasSelection());
        page->redeem();
        ASSERT_TRUE(test::waitUntil([&] { return topDialog().value("kind").toString() == QLatin1String("confirm"); }));
        EXPECT_EQ(topDialog().value("title").toString(), root().l10n.translate(QStringLiteral("redeem_confirmation_title")));
        const QStringList content = topMessages();
        EXPECT_EQ(content.contains(root().l10n.translate(QStringLiteral("redeem_confirmation_msg"))), c.withMessage)
            << content.join('|').toStdString();
        // Closing the dialog without pressing a button counts as cancelling. The pause inside
        // closeDialogs matters here: an exchange sent by mistake would go out during it and be
        // caught by the next line.
        closeDialogs();
        for (const auto &r : sim->requests()) EXPECT_FALSE(r.target.contains(QLatin1String("cmd=exchange")));
        EXPECT_FALSE(page->busy());
    }
}

TEST_F(ReferralTest, EveryExchangeEndReleasesBusyAndTheLoadingDialog) {
    struct Case {
        const char *what;
        const char *pid;
        // The outer optional says whether an answer is scripted at all; the inner one is the
        // reason handed to the simulator. With no script the backend decides by its own rules.
        std::optional<std::optional<QString>> scripted;
        QString title; // of the dialog left open; empty for none
        QString message;
    } cases[] = {
        {"not enough score", "15", std::nullopt, root().l10n.translate(QStringLiteral("point_insufficient_title")),
         root().l10n.translate(QStringLiteral("point_insufficient_msg"))},
        {"other words", "13", std::optional<QString>(QStringLiteral("Not enough score")),
         root().l10n.translate(QStringLiteral("redeem_failed")), QStringLiteral("Not enough score")},
        {"session ended", "13", std::optional<QString>(QStringLiteral("invalid token")), QString(), QString()},
        {"accepted", "13", std::nullopt, root().l10n.translate(QStringLiteral("redeem_success")), QString()},
    };
    useAccount("tok-free");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The script must be used up by its own row: the accepted row asks for the same path and
        // needs the backend's real answer.
        if (c.scripted) sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=exchange"), *c.scripted, 1);
        auto page = open();
        // Calls the exchange directly and so skips the confirmation, which has its own test. The
        // scripted "Not enough score" does not lead to the dialog for too few points; it is shown
        // word for word under the general failure title.
        test::runTask(page->submitPointsExchange(QLatin1String(c.pid)));
        EXPECT_FALSE(page->busy());
        // An ended session must leave nothing open, so the expected number is 0 for the row
        // without a title and 1 for the others. A loading dialog left behind would break either
        // count.
        test::waitUntil([&] { return root().dialogs.openIds().size() == (c.title.isEmpty() ? 0 : 1); }, std::chrono::seconds(2));
        ASSERT_EQ(root().dialogs.openIds().size(), c.title.isEmpty() ? 0 : 1);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(topDialog().value("title").toString(), c.title);
            // Taking value(0) of an empty list gives an empty text, so the accepted row also
            // checks that its dialog has no message.
            EXPECT_EQ(topMessages().value(0), c.message);
        }
        closeDialogs();
    }
    // The account starts with 12 points and plan 13 costs 12, so one accepted exchange leaves 12 -
    // 12 = 0. The refused rows come first and must not have spent anything, or the last one could
    // not have succeeded.
    EXPECT_EQ(root().account.current()->point, 0);
}

TEST_F(ReferralTest, CopyingTheLinkClosesTheSheetConfirmsAndLogs) {
    // The link has to be configured before the page is opened and read, as the page builds its
    // referral link from this value and the uid.
    root().config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"referral_link", "https://r.x/i"}}}}}});
    useAccount("tok-free");
    auto page = open();
    const QString link = page->referralLink();
    ASSERT_EQ(link, QStringLiteral("https://r.x/i?u=101"));
    ReferralShareSheet sheet(deps(), page->shareCode(), link, link, nullptr);
    const DialogHandle holder = root().dialogs.open(buildReferralShareDialog(&sheet));
    // The sheet and its dialog need each other: the dialog is built from the sheet, and the sheet
    // closes the dialog through this handle. The handle exists only once the dialog is open, so it
    // is set afterwards and before anything is copied.
    sheet.setHolder(holder);
    EXPECT_TRUE(sheet.hasLink() && sheet.hasQrValue() && sheet.hasShareCode());
    sheet.copyLink();
    EXPECT_EQ(world->share->copied, QStringList{link});
    // The sheet closes itself on copying, and the confirmation appears in the snack bar instead.
    EXPECT_FALSE(holder.isOpen());
    EXPECT_EQ(root().snackBar.text(),
              root().l10n.translate(QStringLiteral("clipboard_copied"),
                                    {{QStringLiteral("text"), root().l10n.translate(QStringLiteral("referral_link"))}}));
    EXPECT_EQ(shareMethods(), QStringList{"link_copy"});

    // Sharing the picture of a card that is not drawn fails quietly: no
    // file, nothing handed on, no event.
    test::runTask(sheet.shareQrImage());
    EXPECT_TRUE(world->share->sharedFiles.isEmpty());
    // The list still holds only the earlier copy, so the failed picture added no event.
    EXPECT_EQ(shareMethods(), QStringList{"link_copy"});
}

TEST_F(ReferralTest, WithoutAReferralLinkOnlyTheCodeCanBeCopied) {
    root().config.apply({{"const", QVariantMap{{"kv", QVariantMap{{"guest_mode_status", "on"}}}}}});
    // Checks the precondition itself: with a link left in the configuration the rest of the test
    // would pass through the wrong path.
    ASSERT_FALSE(root().config.value(QStringLiteral("referral_link")).has_value());
    useAccount("tok-free");
    auto page = open();
    EXPECT_EQ(page->referralLink(), QString());
    ReferralShareSheet sheet(deps(), page->shareCode(), page->referralLink(), page->referralLink(), nullptr);
    EXPECT_FALSE(sheet.hasQrValue());
    EXPECT_FALSE(sheet.hasLink());
    EXPECT_TRUE(sheet.hasShareCode());
    // The bare code goes to the clipboard, and the event is named code_copy to keep it apart from
    // a copied link.
    sheet.copyCode();
    EXPECT_EQ(world->share->copied, QStringList{"101"});
    EXPECT_EQ(shareMethods(), QStringList{"code_copy"});
}

TEST_F(ReferralTest, SignedOutTheShareButtonAsksForAnAccount) {
    auto page = open();
    EXPECT_FALSE(page->hasShareCode());
    // Without an account there is no code to share, so the button must lead to the prompt. The
    // empty contentSource checked below shows that a plain text dialog opened and not one with
    // content of its own.
    page->share(nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.openIds().isEmpty(); }));
    EXPECT_EQ(topDialog().value("title").toString(), root().l10n.translate(QStringLiteral("account_required_title")));
    EXPECT_TRUE(topDialog().value("contentSource").toString().isEmpty());
    closeDialogs();
}

TEST_F(ReferralTest, TheDeviceReferCopyPutsTheFieldOnTheClipboard) {
    DeviceReferState refer(deps());
    refer.copy(QStringLiteral("https://m.x/app"));
    EXPECT_EQ(world->share->copied, QStringList{"https://m.x/app"});
    // The message is formatted with an empty name, so the placeholder in the text is filled with
    // nothing; the copied address itself is not shown.
    EXPECT_EQ(root().snackBar.text(), root().l10n.translate(QStringLiteral("clipboard_copied"), {{QStringLiteral("text"), QString()}}));
    // Copying here is not counted as a referral share.
    EXPECT_TRUE(shareMethods().isEmpty());
}

TEST_F(ReferralTest, TheHistoryAsksASignedOutUserAndLoadsOncePerSignIn) {
    // The state is built while nobody is signed in, and it must survive the later sign-in, because
    // the same object is expected to load then.
    PointsHistoryState history(deps());
    // The page-guard prompt, after the first frame.
    EXPECT_TRUE(root().dialogs.openIds().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.openIds().isEmpty(); }));
    EXPECT_EQ(topDialog().value("barrierColor").value<QColor>().alpha(), 221);
    // Asks the simulator anew on each call, so the same helper serves for the count before and
    // after signing in.
    auto loads = [&] { return sim->requestCount(QStringLiteral("/api/app/user/points_history")); };
    EXPECT_EQ(loads(), 0);

    useAccount("tok-free");
    // Waits for both conditions, since cells could be filled while the state still reports
    // loading. The cells form one flat list of texts, not a list of rows, so 18 counts single
    // values.
    ASSERT_TRUE(test::waitUntil([&] { return history.cells().size() == 18 && !history.loading(); }));
    EXPECT_EQ(history.cells().first(), QStringLiteral("2024/05/02"));
    // A value the history entry cannot supply is shown as the translated "not applicable" text,
    // which keeps the number of cells per row the same.
    EXPECT_EQ(history.cells().at(15), root().l10n.translate(QStringLiteral("not_applicable")));
    // Another notification of the same session loads nothing more.
    useAccount("tok-free");
    // The count of 1 covers the whole test: none while signed out, one for the sign-in and none
    // for the repeated notification.
    EXPECT_EQ(loads(), 1);
    closeDialogs();
}

} // namespace
