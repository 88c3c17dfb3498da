/*
 * Tests the deletion of an account, on the holder alone and through the account page, against a
 * simulated backend. A deletion that succeeds has to clear the current user, the stored keys and
 * the loaded orders, while a failed one leaves the account in place. Faults set per request target
 * make the backend refuse, delay or cut off an answer. The page's task stays open while its final
 * dialog is shown, so the page tests wait for that dialog, check the state, close it and then wait
 * for the task to end. The last test covers a plan switch instead.
 */
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/accountpage.h"
#include "app/foundation/logsink.h"
#include "app/store/accesslistcontroller.h"

using namespace vesk;

namespace {

// The account holder and the account page of the root against the simulated
// backend, with no window (so a session the server ends closes without a dialog).
class AccountDeletionTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        account = &root().account;
        test::runTask(account->ready());
        QObject::connect(&events, &AccountEvents::returnedHomeAfterDeletion, [this] { ++resumed; });
    }
    void TearDown() override {
        // The log test's observer writes into a list local to that test, which no longer exists
        // here. It has to be removed before the base class tears down the rest, as that may still
        // log.
        setLogObserver({});
        BackendTest::TearDown();
    }
    void pollAs(const QString &token) { signInAs(token); }
    // Together with the "user" entry that signing in leaves behind, these three make the four keys
    // that keptKeys() looks for.
    void storeValues() {
        for (const char *key : {"username", "password", "lastOid"})
            test::runTask(root().secure.write(QString::fromLatin1(key), QStringLiteral("kept")));
    }
    // Looks into the storage underneath and not through the secure store's own reads, so it
    // reports what is really left there.
    QStringList keptKeys() {
        QStringList out;
        for (const char *key : {"user", "username", "password", "lastOid"})
            if (world->storage->values().contains(QString::fromLatin1(key))) out << QString::fromLatin1(key);
        return out;
    }
    AccountPageDeps pageDeps() {
        CompositionRoot &r = root();
        return AccountPageDeps{r.account, r.prompts, r.config, r.dialogs, r.navigator, r.analytics, r.l10n, events, r.errors};
    }
    bool loadingOpen() {
        // Loading dialogs are recognised by the kind of their icon. A dialog without an icon
        // yields empty maps on the way and simply does not match.
        for (const QVariant &d : root().dialogs.dialogs())
            if (d.toMap().value(QStringLiteral("icon")).toMap().value(QStringLiteral("kind")) == QLatin1String("progress")) return true;
        return false;
    }
    // The confirmed deletion of a page, running until its dialogs close;
    // done is set when it has ended.
    static QCoro::Task<> confirmDeletion(AccountPageState &page, bool &done) {
        // The page and the flag are held by reference across this suspension, so a test has to
        // keep both alive until done is set.
        co_await page.onDeleteAccountConfirmed();
        done = true;
    }
    AccountController *account = nullptr;
    // The page's events, kept from the root's features.
    AccountEvents events;
    int resumed = 0;
};

TEST_F(AccountDeletionTest, AConfirmedDeletionForgetsTheAccountAtOnceWithoutASettledHost) {
    pollAs(QStringLiteral("tok-vip"));
    test::runTask(root().orders.loadAccesses(QStringLiteral("tok-vip")));
    // Orders must be loaded first, otherwise the empty lists after the deletion would prove
    // nothing. The count of stored keys below serves the same end.
    ASSERT_FALSE(root().orders.enabledAccesses().isEmpty());
    storeValues();
    ASSERT_EQ(keptKeys().size(), 4);
    // The request still reaches the backend; only the flag says no host is settled.
    root().hosts.setHostChosen(false);
    int deleted = 0;
    QObject::connect(account, &AccountController::accountDeleted, [&] { ++deleted; });
    const RequestOutcome<bool> outcome = test::runTask(account->deleteAccount());
    ASSERT_TRUE(outcome.done());
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(account->current().has_value());
    EXPECT_TRUE(keptKeys().isEmpty()) << keptKeys().join(u',').toStdString();
    EXPECT_TRUE(root().orders.enabledAccesses().isEmpty());
    EXPECT_TRUE(root().orders.disabledAccesses().isEmpty());
    // The backend's own record is gone as well, which shows that the request did go out although
    // no host was settled.
    EXPECT_TRUE(sim->userRecord(QStringLiteral("tok-vip")).isEmpty());
}

TEST_F(AccountDeletionTest, AStatusPollStillOnItsWayBringsNothingBack) {
    pollAs(QStringLiteral("tok-vip"));
    int signedOut = 0;
    QObject::connect(account, &AccountController::signedOut, [&] { ++signedOut; });
    // A poll of the account leaves before the deletion and is answered after
    // it, with the account as the backend knew it when the poll arrived (the
    // deletion is answered without touching the backend's record).
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), sim::Fault{.delayMs = 1500, .times = 1});
    // This answer comes at once, while the status answer is held back for 1.5 seconds, so the
    // deletion overtakes the poll.
    sim->setFault(QStringLiteral("/api/app/user/delete"), sim::Fault{.status = 200, .body = QByteArray(R"({"status":"ok"})"), .times = 1});
    bool polled = false;
    AccountOutcome late;
    // The coroutine takes what it needs as parameters and captures nothing: captures live in the
    // lambda object, which is gone after this statement, while the references are kept in the
    // coroutine's own frame.
    const auto poll = [](AccountController &a, AccountOutcome &out, bool &done) -> QCoro::Task<> {
        out = co_await a.refreshUserStatus({});
        done = true;
    }(*account, late, polled);
    // QCoro starts a task when it is called, so the poll is already on its way when the deletion
    // begins.
    ASSERT_TRUE(test::runTask(account->deleteAccount()).done());
    ASSERT_TRUE(test::waitUntil([&] { return polled; }, std::chrono::seconds(10)));
    // The late answer still describes a valid account. It has to be dropped because its user has
    // been deleted meanwhile: taking it over would bring back the user and the stored entry, and
    // treating it as an ended session would raise signedOut or open a dialog.
    EXPECT_FALSE(late.done());
    EXPECT_FALSE(account->current().has_value());
    EXPECT_TRUE(keptKeys().isEmpty()) << keptKeys().join(u',').toStdString();
    EXPECT_EQ(signedOut, 0);
    EXPECT_TRUE(root().dialogs.dialogs().isEmpty());
}

TEST_F(AccountDeletionTest, TheRequestCarriesUidAndTokenAsQueryValuesThatNoLogOrReportSees) {
    pollAs(QStringLiteral("tok-free"));
    storeValues();
    QStringList lines;
    setLogObserver([&](const QString &line) { lines << line; });
    sim::Fault cut;
    // A request that breaks off is one whose address could end up in a log line or an error
    // report, so the failing path is the one examined.
    cut.close = true;
    sim->setFault(QStringLiteral("/api/app/user/delete"), cut);
    const RequestOutcome<bool> outcome = test::runTask(account->deleteAccount());
    EXPECT_TRUE(outcome.failed());
    ASSERT_FALSE(sim->requests().isEmpty());
    // The prefix fixes uid as the first parameter and token as the second; the closing "&" also
    // makes sure that the token ends there.
    EXPECT_TRUE(sim->requests().last().target.startsWith(QStringLiteral("/api/app/user/delete?uid=101&token=tok-free&")))
        << sim->requests().last().target.toStdString();
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1String("tok-free"))) << line.toStdString();
        // The search is for "uid=101", since a bare 101 could turn up in a line for other reasons.
        EXPECT_FALSE(line.contains(QLatin1String("uid=101"))) << line.toStdString();
    }
    for (const QJsonObject &e : analyticsEvents()) {
        // Searching the whole event as JSON text covers nested values too, whatever field they are
        // in.
        const QByteArray json = QJsonDocument(e).toJson();
        EXPECT_FALSE(json.contains("tok-free")) << json.toStdString();
        EXPECT_FALSE(json.contains("uid=101")) << json.toStdString();
    }
    // A failed deletion keeps the account and everything stored of it.
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_EQ(keptKeys().size(), 4);
}

TEST_F(AccountDeletionTest, ThePageReleasesItsLoadingDialogAndFlagOnEveryPath) {
    struct Case {
        const char *what;
        const char *token;
        std::optional<QString> reason; // scripted refusal of the deletion
        bool cut;                      // the connection closes instead
        bool errorDialog;
    } cases[] = {
        {"server refuses", "tok-free", QStringLiteral("try later"), false, true},
        // Without a window the session stays; the page shows nothing of its own.
        {"invalid token ends the session", "tok-vip", QStringLiteral("invalid token"), false, false},
        {"transport failure", "tok-admin", std::nullopt, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pollAs(QString::fromLatin1(c.token));
        // The cut has no count and would stay in force, so each row begins by removing the faults
        // of earlier ones.
        sim->clearFaults();
        if (c.reason) sim->setReason(QStringLiteral("/api/app/user/delete"), *c.reason, 1);
        if (c.cut) {
            sim::Fault cut;
            cut.close = true;
            sim->setFault(QStringLiteral("/api/app/user/delete"), cut);
        }
        AccountPageState page(pageDeps());
        bool finished = false;
        auto run = confirmDeletion(page, finished);
        // Over once the page shows its error dialog, or at once without one.
        ASSERT_TRUE(test::waitUntil([&] { return finished || (!page.deleting() && !root().dialogs.openIds().isEmpty() && !loadingOpen()); }));
        // These hold while the error dialog is still open: the page releases its flag and its
        // loading dialog before it waits for the user, not after.
        EXPECT_FALSE(page.deleting());
        EXPECT_FALSE(loadingOpen());
        EXPECT_TRUE(account->isSignedIn());
        const QVariantList open = root().dialogs.dialogs();
        if (c.errorDialog) {
            // Exactly one dialog means that the loading dialog is gone and the error was shown
            // once.
            ASSERT_EQ(open.size(), 1);
            EXPECT_EQ(open.first().toMap().value(QStringLiteral("title")).toString(),
                      root().l10n.translate(QStringLiteral("acc_deletion_error_title")));
        } else {
            EXPECT_TRUE(open.isEmpty());
        }
        // The task ends only after its error dialog is closed, and the page goes out of scope with
        // this row, so the dialog is closed and the end awaited first. In the row without a dialog
        // the loop has nothing to do.
        for (const int id : root().dialogs.openIds()) root().dialogs.close(id);
        ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    }
}

TEST_F(AccountDeletionTest, ASecondConfirmWhileOneRunsSendsNothing) {
    pollAs(QStringLiteral("tok-free"));
    sim::Fault slow;
    // The delay keeps the first deletion unanswered while the second confirmation comes in.
    slow.delayMs = 300;
    sim->setFault(QStringLiteral("/api/app/user/delete"), slow);
    AccountPageState page(pageDeps());
    bool firstDone = false;
    auto first = confirmDeletion(page, firstDone);
    // The flag is up as soon as the call returns, before the event loop has run. This is what lets
    // the second confirmation see that a deletion is under way.
    EXPECT_TRUE(page.deleting());
    // This task ends by itself although no dialog is closed for it, so the second confirmation
    // returns without waiting for the first.
    test::runTask([](AccountPageState &p) -> QCoro::Task<> { co_await p.onDeleteAccountConfirmed(); }(page));
    // The success dialog waits for its answer; the deletion itself is over.
    ASSERT_TRUE(test::waitUntil([&] { return !page.deleting() && !root().dialogs.openIds().isEmpty() && !loadingOpen(); }));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/user/delete")), 1);
    for (const int id : root().dialogs.openIds()) root().dialogs.close(id);
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    // Two confirmations lead to a single return home, the one of the first.
    EXPECT_EQ(resumed, 1);
}

TEST_F(AccountDeletionTest, APlanSwitchAnsweredWithAnErrorFailsWithItsMessageAndKeepsTheOrder) {
    pollAs(QStringLiteral("tok-ending"));
    // The refusal is scripted for one request, so the same switch goes through when it is repeated
    // below.
    sim->setReason(QStringLiteral("/api/app/user_plan/switch"), QStringLiteral("x"), 1);
    const AccountOutcome failed = test::runTask(account->switchPlan(QStringLiteral("o107b")));
    ASSERT_TRUE(failed.failed());
    EXPECT_EQ(failed.message(), QStringLiteral("x"));
    EXPECT_EQ(account->current()->oid, QStringLiteral("o107"));
    const AccountOutcome switched = test::runTask(account->switchPlan(QStringLiteral("o107b")));
    ASSERT_TRUE(switched.done());
    EXPECT_EQ(account->current()->oid, QStringLiteral("o107b"));
    // The new order has to be in the stored user as well as in memory, or the next start would
    // load the old one.
    EXPECT_TRUE(test::runTask(root().secure.read(QStringLiteral("user"))).value_or(QString()).contains(QLatin1String("o107b")));
}

} // namespace
