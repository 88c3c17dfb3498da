/*
 * Checks how the account controller reacts to status polls, sign-out, unbinding and guest
 * requests, with real HTTP traffic to a simulated backend. A test puts a user in place with
 * signInAs, whose token or a planted fault decides the backend's answer, then runs a controller
 * task and looks at four things: the outcome, the current user, the stored "user" record and the
 * requests the backend saw. Tasks that must overlap are started without runTask and finished
 * later. Work that goes on after a task returns is awaited with waitUntil.
 */
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apierror.h"
#include "sim/core/simcoreproperties.h"

#include <QUrl>
#include <QUrlQuery>

using namespace vesk;
using namespace std::chrono;

namespace {

// The account holder of the root against the simulated backend, on a clock
// the test moves. A stop of the tunnel shows as an "off" call on the VPN
// channel.
class StatusPollTest : public test::BackendTest {
protected:
    // The base class builds the world first, and the backend must listen before the controller is
    // used. The controller belongs to root(); the fixture only borrows the pointer. ready() is run
    // to its end so that no test starts while the account is still loading.
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        account = &root().account;
        // The lambda reads the member at each call, so "clock += ..." in a test moves the
        // controller's time at once, without real waiting.
        account->setClock([this] { return clock; });
        QObject::connect(&root().tunnel, &TunnelService::stateChanged, [this] { ++tunnelChanges; });
        test::runTask(account->ready());
    }
    // Places a user directly, with no sign-in request, so the request counts in the tests hold
    // only what the controller sends afterwards. The token matters most: the simulated backend
    // picks its answer by it, for example "tok-vip" or "tok-expired".
    void signInAs(const QString &token) {
        User u;
        u.data = {{QStringLiteral("status"), QStringLiteral("ok")}};
        u.uid = QStringLiteral("1");
        u.name = QStringLiteral("n");
        u.token = token;
        account->setCurrentUser(u);
    }
    int stops() const { return world->channel->callsOf(QStringLiteral("off")).size(); }
    // Reads through the secure store as the application does. A missing record comes back as an
    // empty string, the same as an empty one.
    QString storedUser() { return test::runTask(root().secure.read(QStringLiteral("user"))).value_or(QString()); }
    Instant clock = Instant(seconds(2'000'000'000));
    int tunnelChanges = 0; // a stop of the tunnel ends by telling its listeners
    AccountController *account = nullptr;
};

// With a limit of 300 s, the poll at 0 s goes out, the one at 299 s is skipped and the one at 301
// s goes out. The count therefore stays at 1 and then becomes 2.
TEST_F(StatusPollTest, MinimumIntervalCountsFromTheLastSuccess) {
    signInAs(QStringLiteral("tok-vip"));
    StatusPollOptions poll;
    poll.minInterval = seconds(300);
    test::runTask(account->refreshUserStatus(poll));
    clock += seconds(299);
    test::runTask(account->refreshUserStatus(poll));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/dispatch/v2")), 1);
    clock += seconds(2);
    test::runTask(account->refreshUserStatus(poll));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/dispatch/v2")), 2);
    EXPECT_TRUE(account->isSignedIn());
    // The infinity sign is what an unlimited plan shows; a number here would mean the reply's
    // unlimited flag was lost.
    EXPECT_EQ(account->formatDataLeft(), QStringLiteral("∞"));
    EXPECT_TRUE(world->storage->values().contains(QStringLiteral("user")));
}

// A plan that has run out differs from a lost session: the user and the token stay, the type
// becomes "free_purchased", and only the tunnel is stopped.
TEST_F(StatusPollTest, PlanRanOutStaysSignedInAndStopsTheTunnel) {
    signInAs(QStringLiteral("tok-expired"));
    test::runTask(account->refreshUserStatus());
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_EQ(account->current()->token, QStringLiteral("tok-expired"));
    // The stop is waited for, since it may finish after the poll has returned. Exactly one "off"
    // call is expected, and the listeners must have heard of it.
    EXPECT_TRUE(test::waitUntil([&] { return stops() == 1 && tunnelChanges > 0; }));
    EXPECT_EQ(account->userType(), QStringLiteral("free_purchased"));
}

// With useMessage off the poll shows no dialog and decides nothing: it returns a failed outcome
// holding the exception. The cases separate a refusal by the server from a failure of the
// transport, which alone arrives as an ApiError.
TEST_F(StatusPollTest, ErrorsReachOnErrorWithoutEndingTheSessionWhenMessagesAreOff) {
    struct Case {
        const char *what;
        const char *token;
        std::optional<sim::Fault> fault;
        bool apiError;
        // Null means that the text is not checked for this case.
        const char *message;
    } cases[] = {
        {"server says invalid token", "tok-unknown", std::nullopt, false, "invalid token"},
        {"transport failure", "tok-vip", [] { sim::Fault f; f.close = true; return f; }(), true, nullptr},
        {"failure page without a user", "tok-vip", [] { sim::Fault f; f.status = 503; return f; }(), false, "service unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Faults stay planted between rounds, so the last case's fault is removed before the next
        // is set. The user is put in place again for the same reason: each round starts from a
        // known one.
        sim->clearFaults();
        if (c.fault) sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), *c.fault);
        signInAs(QString::fromLatin1(c.token));
        StatusPollOptions poll;
        poll.useMessage = false;
        const AccountOutcome outcome = test::runTask(account->refreshUserStatus(poll));
        ASSERT_TRUE(outcome.failed());
        // The outcome carries its error as an exception_ptr, whose type can only be learned by
        // throwing it again. Anything other than ApiError falls into the second handler and leaves
        // isApi false.
        const std::exception_ptr seen = outcome.error;
        ASSERT_TRUE(seen);
        bool isApi = false;
        try {
            std::rethrow_exception(seen);
        } catch (const ApiError &) {
            isApi = true;
        } catch (...) {
        }
        // True only for the closed connection. The 503 answer came from a server, so it counts as
        // a reply without a user and not as a transport error.
        EXPECT_EQ(isApi, c.apiError);
        if (c.message) {
            EXPECT_EQ(errorMessageOf(seen), QString::fromLatin1(c.message));
        }
        EXPECT_TRUE(account->isSignedIn()); // nothing was decided for the caller
    }
}

// Only the backend's one-line JSON object can end a session: what a proxy,
// a captive portal or a failing gateway answers is a failed poll.
TEST_F(StatusPollTest, AnAnswerThatIsNoBackendObjectKeepsTheUser) {
    // The same text can mean different things by its form: a one-line object with status "fail"
    // and uid 0 ends the session, while the same object broken over two lines is treated as
    // foreign text and does not. In the backend objects uid 0 is enough by itself, as number or
    // string, even beside status "ok".
    struct Case {
        const char *what;
        int status;
        const char *body;
        bool endsSession;
    } cases[] = {
        {"gateway page", 502, "<html><body><h1>502 Bad Gateway</h1></body></html>", false},
        {"portal page", 200, "<html><head><title>Sign in to the Wi-Fi</title></head></html>", false},
        {"JSON list", 200, "[{\"status\":\"fail\"}]", false},
        {"object over two lines", 200, "{\"status\":\"fail\",\n\"user\":{\"uid\":0}}", false},
        {"plain text", 200, "invalid token", false},
        {"backend object denying the token", 200, "{\"status\":\"fail\",\"user\":{\"uid\":0}}", true},
        {"backend object naming invalid user", 200, "{\"status\":\"fail\",\"reason\":\"invalid user\",\"user\":{\"uid\":5}}", true},
        // The account 0 is no account, whatever reason comes with it.
        {"uid 0 with another reason", 200, "{\"status\":\"fail\",\"reason\":\"service unavailable\",\"user\":{\"uid\":\"0\"}}", true},
        {"uid 0 with a plan that ran out", 200, "{\"status\":\"fail\",\"reason\":\"not time\",\"user\":{\"uid\":0},\"token\":{}}", true},
        {"uid 0 with status ok", 200, "{\"status\":\"ok\",\"user\":{\"uid\":\"0\",\"name\":\"n\"},\"token\":{\"token\":\"tok-vip\"}}", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim->clearFaults();
        sim::Fault fault;
        fault.status = c.status;
        fault.body = QByteArray(c.body);
        sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), fault);
        signInAs(QStringLiteral("tok-vip"));
        // As start-up polls: the caller decides by the error's text.
        StatusPollOptions poll;
        poll.useMessage = false;
        const AccountOutcome outcome = test::runTask(account->refreshUserStatus(poll));
        ASSERT_TRUE(outcome.failed());
        const std::optional<QString> message = errorMessageOf(outcome.error);
        // An error without a message counts as not ending the session. For the gateway page, for
        // instance, the left side has to be false, whether the message is absent or is one that
        // endsSession does not accept.
        EXPECT_EQ(message && endsSession(*message), c.endsSession) << message.value_or(QString()).toStdString();
        // Holds for the cases that end the session too: the poll only reports, and signing out is
        // left to its caller.
        EXPECT_TRUE(account->isSignedIn());
    }
}

// Runs two sign-outs against the same store. The administrator's leaves a record with the roles
// but no token, device list or status data; the ordinary user's removes the record altogether and
// unbinds this device on the server.
TEST_F(StatusPollTest, SignOutKeepsOnlyAnAdministratorsIdentity) {
    signInAs(QStringLiteral("tok-admin"));
    StatusPollOptions withDevices;
    withDevices.withDevices = true;
    test::runTask(account->refreshUserStatus(withDevices));
    ASSERT_TRUE(account->isAdmin());
    // The device list must be filled beforehand, or finding it empty after the sign-out would
    // prove nothing.
    ASSERT_FALSE(account->current()->tokens.isEmpty());
    test::runTask(account->signOut(true));
    EXPECT_FALSE(account->current().has_value());
    const QString stored = storedUser();
    // Read back with the parser the application uses, so what counts is what the next start would
    // see and not the exact text.
    const User kept = parseStoredUser(QJsonDocument::fromJson(stored.toUtf8()).object().toVariantMap());
    EXPECT_TRUE(kept.data.isEmpty());
    EXPECT_TRUE(kept.roles.contains(QStringLiteral("admin")));
    EXPECT_TRUE(kept.token.isEmpty());
    EXPECT_TRUE(kept.tokens.isEmpty());
    // Searches the raw text as well, since a token left in a field the parser ignores would escape
    // the checks above.
    EXPECT_FALSE(stored.contains(QLatin1String("tok-admin")));
    // Signing out with true sent no unbind request, while the plain signOut() further down sends
    // one.
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/user/token/delete")), 0);

    signInAs(QStringLiteral("tok-free"));
    test::runTask(account->refreshUserStatus());
    test::runTask(account->signOut());
    EXPECT_FALSE(world->storage->values().contains(QStringLiteral("user")));
    // signOut returns before the server has been told. The unbinding goes on in the background and
    // holds busy until it ends, so both are waited for.
    EXPECT_TRUE(test::waitUntil([&] { return sim->requestCount(QStringLiteral("/api/app/user/token/delete")) == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return !account->busy(); })) << "the unbinding ran to its end";
}

// The user asked: the account is forgotten on this device whether or not a
// host answers; only the server's side of it waits for none.
TEST_F(StatusPollTest, SignOutWithoutAChosenHostForgetsTheAccountAndAsksTheServerNothing) {
    signInAs(QStringLiteral("tok-free"));
    test::runTask(account->refreshUserStatus());
    ASSERT_TRUE(storedUser().contains(QLatin1String("tok-free")));
    // A token id is what an unbind request names. Without one there would be nothing to send, and
    // the count of 0 at the end would hold for the wrong reason.
    ASSERT_FALSE(account->current()->tokenId().isEmpty());
    root().hosts.setHostChosen(false);
    root().router.setMounted(true); // a window shows the pages
    // Forgets the status poll above, so that the later count covers the sign-out only.
    sim->clearRequests();
    int signedOut = 0;
    QObject watch; // ends the count before the tear-down's sign-out
    QObject::connect(account, &AccountController::signedOut, &watch, [&] { ++signedOut; });
    test::runTask(account->signOut());
    EXPECT_FALSE(account->current().has_value());
    EXPECT_FALSE(world->storage->values().contains(QStringLiteral("user")));
    EXPECT_EQ(signedOut, 1);
    // Nothing went out, and nothing waits to go out.
    test::runTask(root().api.sendGetRequest(QStringLiteral("/light/link"), GetOptions{.rawBody = true}));
    // The request to /light/link is a full round trip through the same client, which gives an
    // unbind sent or queued by the sign-out the chance to show up before the count is taken.
    EXPECT_EQ(sim->receivedCount(QStringLiteral("/api/app/user/token/delete")), 0);
    EXPECT_FALSE(account->busy());
}

// Busy belongs to the operation that set it: a status poll meanwhile (the
// home screen's timer, a page) leaves the sign-in guarded.
TEST_F(StatusPollTest, APollWhileASignInRunsLeavesItsBusyFlag) {
    // Holds back one sign-in answer by 400 ms. The fault names cmd=signin, so the status poll is
    // not delayed and fits inside that time.
    sim::Fault slow;
    slow.delayMs = 400;
    slow.times = 1;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=signin"), slow);
    auto signingIn = account->accountSignIn(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"));
    // The flag is set as soon as accountSignIn is called, before its task is run to the end. A
    // second call cannot slip in between.
    ASSERT_TRUE(account->busy());
    // Gives the poll a user to ask about while the sign-in still waits for its answer.
    signInAs(QStringLiteral("tok-vip"));
    test::runTask(account->refreshUserStatus());
    EXPECT_TRUE(account->busy());
    // Busy makes a second sign-in give up at once with Skipped instead of sending another request.
    const AccountOutcome second = test::runTask(account->accountSignIn(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1")));
    EXPECT_EQ(second.kind, AccountOutcome::Kind::Skipped);
    // Running the task consumes it, hence the move. Only when this sign-in ends is busy released.
    EXPECT_TRUE(test::runTask(std::move(signingIn)).done());
    EXPECT_FALSE(account->busy());
    EXPECT_EQ(account->current()->token.isEmpty(), false);
}

// A sign-out while an unbind holds busy still ends this device's session on
// the server, once the unbind is over; a successful unbind tells the
// listeners nothing.
TEST_F(StatusPollTest, ASignOutWhileAnUnbindRunsEndsTheDevicesSessionAfterIt) {
    // The first half unbinds another device and expects no changed signal. The second half starts
    // an unbind that will be slow, signs out during it, and expects this device's own unbind to
    // follow instead of being dropped.
    signInAs(QStringLiteral("tok-full"));
    test::runTask(account->refreshUserStatus());
    // Taken now because the sign-out clears the current user, and the id is needed for the
    // comparison at the end.
    const QString ownTid = account->current()->tokenId();
    ASSERT_FALSE(ownTid.isEmpty());
    int changes = 0;
    QObject watch; // ends the count before the tear-down's changes
    QObject::connect(account, &AccountController::changed, &watch, [&] { ++changes; });
    const AccountOutcome unbound = test::runTask(account->unbindDevice(QStringLiteral("8")));
    ASSERT_TRUE(unbound.done()) << unbound.message().toStdString();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(account->busy());

    // The delay keeps the first delete request open for 400 ms, so the sign-out below surely meets
    // a busy controller. With times = 1 the second delete is answered without delay.
    sim::Fault slow;
    slow.delayMs = 400;
    slow.times = 1;
    sim->setFault(QStringLiteral("/api/app/user/token/delete"), slow);
    sim->clearRequests();
    auto unbinding = account->unbindDevice(QStringLiteral("8")); // gone already: refused, late
    ASSERT_TRUE(account->busy());
    // Returns with the user already gone, although the server's side still has to wait for the
    // running unbind.
    test::runTask(account->signOut());
    EXPECT_FALSE(account->current().has_value());
    test::runTask(std::move(unbinding));
    // Both conditions are needed: two requests show that the postponed unbind went out, and a free
    // controller shows that it ended.
    EXPECT_TRUE(test::waitUntil([&] { return sim->requestCount(QStringLiteral("/api/app/user/token/delete")) == 2 && !account->busy(); }));
    QStringList tids;
    for (const auto &r : sim->requests())
        if (r.target.startsWith(QLatin1String("/api/app/user/token/delete")))
            tids << QUrlQuery(QUrl(r.target).query()).queryItemValue(QStringLiteral("tid"));
    // The order matters too: device 8 comes first and this device second, so the sign-out's
    // request was held back until the first was over.
    EXPECT_EQ(tids, (QStringList{QStringLiteral("8"), ownTid}));
}

// The server ended the session: after the dialog the account is forgotten,
// its token with it, and this device stays registered on the server. An
// answer naming the account 0 ends it whatever its status says.
TEST_F(StatusPollTest, TheLoggedOutDialogOfAPollSignsOutKeepingTheDevice) {
    // Three ways for the server to end a session, which must lead to the same dialog and the same
    // result. The last has status "ok" and a valid token, and ends the session only because it
    // names account 0.
    struct Case {
        const char *what;
        const char *reason; // a refusal with this reason, else the body below
        const char *body;
    } cases[] = {
        {"reason invalid user", "invalid user", nullptr},
        {"status fail naming account 0", nullptr, "{\"status\":\"fail\",\"user\":{\"uid\":\"0\"}}"},
        {"status ok naming account 0", nullptr,
         "{\"status\":\"ok\",\"user\":{\"uid\":\"0\",\"name\":\"n\"},\"token\":{\"token\":\"tok-free\"},\"data\":{\"status\":\"ok\"}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the mounting done by the previous round, so each round begins without a window.
        root().router.setMounted(false);
        sim->clearFaults();
        signInAs(QStringLiteral("tok-free"));
        // A good poll comes first, so that a stored record exists which the logged-out dialog can
        // then be seen to remove.
        test::runTask(account->refreshUserStatus());
        ASSERT_TRUE(world->storage->values().contains(QStringLiteral("user")));
        root().router.setMounted(true); // a window shows the pages
        // Either form answers only the next status poll; the requests after it get normal replies.
        if (c.reason) {
            sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=status"), QLatin1String(c.reason), 1);
        } else {
            sim::Fault answer;
            answer.status = 200;
            answer.body = QByteArray(c.body);
            answer.times = 1;
            sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), answer);
        }
        sim->clearRequests();
        // Must not be run to its end here: the poll waits for the dialog to be closed, and the
        // closing happens further down in this same test.
        auto polling = account->refreshUserStatus();
        ASSERT_TRUE(test::waitUntil([&] { return !root().dialogs.dialogs().isEmpty(); }));
        const QVariantMap dialog = root().dialogs.dialogs().constFirst().toMap();
        EXPECT_EQ(dialog.value(QStringLiteral("title")).toString(), root().l10n.translate(QStringLiteral("device_logged_out_title")));
        EXPECT_TRUE(account->isSignedIn()); // only once the dialog is closed
        // Closing the dialog is what lets the waiting poll go on to sign out; before this call the
        // user is still in place.
        root().dialogs.close(dialog.value(QStringLiteral("id")).toInt(), true);
        const AccountOutcome outcome = test::runTask(std::move(polling));
        EXPECT_EQ(outcome.kind, AccountOutcome::Kind::SessionEnded);
        EXPECT_FALSE(account->current().has_value());
        EXPECT_FALSE(world->storage->values().contains(QStringLiteral("user")));
        test::runTask(root().api.sendGetRequest(QStringLiteral("/light/link"), GetOptions{.rawBody = true}));
        // Unlike a sign-out the user asks for, this one sends no unbind request.
        EXPECT_EQ(sim->receivedCount(QStringLiteral("/api/app/user/token/delete")), 0);
    }
}

// The registration hands back nothing to wait for, so its success is read from the backend's
// request log. The guest part checks the reply as well as the device values sent in the request
// body.
TEST_F(StatusPollTest, DeviceRegistrationAndGuestAccount) {
    account->registerDeviceQuietly();
    EXPECT_TRUE(test::waitUntil([&] {
        for (const auto &r : sim->requests())
            if (r.target == QLatin1String("/api/v2/device/register")) return r.status == 200;
        return false;
    }));
    // These values identify the tunnel core and go into the guest request, so they are set before
    // it. The body check below finds the first of them under "sign".
    root().tunnel.setSign(QString::fromLatin1(sim::kSimCoreSign));
    root().tunnel.setSecurityVersion(QString::fromLatin1(sim::kSimCoreSecurityVersion));
    // "Desk" is expected in the request as "desk": the device name is sent in lower case.
    root().context.setDeviceValues(QStringLiteral("Desk"), QStringLiteral("Apple"), QStringLiteral("Mac14,2"),
                                   QStringLiteral("MacBook Air"), {});
    const User guest = test::runTask(account->fetchGuestAccount());
    EXPECT_EQ(guest.token, QStringLiteral("tok-guest"));
    for (const auto &r : sim->requests())
        if (r.target == QLatin1String("/api/v3/guest/get")) {
            EXPECT_TRUE(r.body.contains(QStringLiteral("\"device_name\":\"desk\"")));
            EXPECT_TRUE(r.body.contains(QStringLiteral("\"sign\":\"sim-sign-1\"")));
        }
}

} // namespace

namespace {

// Covers a refusal, a grant and a sparse reply in turn on one controller. A refusal must leave no
// user and raise no signal, because the caller is the one who shows the reason.
TEST_F(StatusPollTest, GuestAccountRequestSavesTheGuestOrHandsBackTheReasonQuietly) {
    root().tunnel.setSign(QString::fromLatin1(sim::kSimCoreSign));
    root().tunnel.setSecurityVersion(QString::fromLatin1(sim::kSimCoreSecurityVersion));
    int changes = 0;
    QObject::connect(account, &AccountController::changed, [&] { ++changes; });

    // The refusal is given once, so the same call further down is granted without clearing
    // anything.
    sim->setReason(QStringLiteral("/api/v3/guest/get"), QStringLiteral("over limit guest"), 1);
    const AccountOutcome refused = test::runTask(account->requestGuestAccount());
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(refused.message(), QStringLiteral("over limit guest"));
    EXPECT_FALSE(account->current().has_value());
    EXPECT_EQ(changes, 0); // the caller tells the user

    const AccountOutcome granted = test::runTask(account->requestGuestAccount());
    ASSERT_TRUE(granted.done());
    ASSERT_TRUE(account->current().has_value());
    EXPECT_EQ(account->current()->token, QStringLiteral("tok-guest"));
    // A guest holds a token and is the current user, yet does not count as signed in.
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_EQ(account->userType(), QStringLiteral("guest"));
    EXPECT_TRUE(storedUser().contains(QStringLiteral("tok-guest")));
    // Saving the guest raises one signal, and the refused attempt before it added none.
    EXPECT_EQ(changes, 1);

    // A reply without "access" still makes a free guest, with no data and no time.
    sim->setFixture(QStringLiteral("guest"), QJsonObject{{"status", "ok"}, {"guest", QJsonObject{{"token", QJsonObject{{"token", "tok-bare"}}}}}});
    ASSERT_TRUE(test::runTask(account->requestGuestAccount()).done());
    EXPECT_EQ(account->current()->token, QStringLiteral("tok-bare"));
    EXPECT_EQ(account->current()->type, QStringLiteral("free"));
    // Zero means no data left. An unset flow would mean unlimited, which a sparse reply must not
    // grant.
    EXPECT_EQ(account->current()->flow, 0.0);
    EXPECT_FALSE(account->current()->endTime.has_value());
    // With no end time the time left is zero, not endless.
    EXPECT_EQ(account->planTimeLeft(), milliseconds(0));
}

} // namespace
