/*
 * Exercises signing in at two levels: the account check called directly, and the account holder's
 * whole sign-in. Each test compares what the caller gets back, be it device entries, a message or
 * an outcome, with the exact requests the simulated backend recorded. The check comes first in the
 * flow, since a full account answers it with device entries and the id of one of them is then
 * passed to the sign-in.
 */
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/account/signinrequests.h"

using namespace vesk;

namespace {

// The sign-in requests against the simulated backend, through the root's
// client, configuration and translation tables.
class SignInTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        test::runTask(root().account.ready());
    }
    // An empty result means the account was accepted with no device to replace; a refusal arrives
    // as an exception instead.
    QVariantList check(const QString &password, const QString &identifier) {
        return test::runTask(checkAccount(root().api, root().config, root().l10n, password, identifier));
    }
    // The message of a refused check; empty when it did not fail.
    QString refusal(const QString &password, const QString &identifier) {
        try {
            check(password, identifier);
        } catch (const std::exception &) {
            // The current exception exists only inside the handler. The fallback text keeps a
            // failure without a message distinct from no failure, which is the empty string.
            return errorMessageOf(std::current_exception()).value_or(QStringLiteral("(no message)"));
        }
        return QString();
    }
    QStringList dispatchTargets(const QString &cmd) const {
        QStringList out;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + QLatin1Char('&'))) out << r.target;
        // The ampersand after the command keeps a longer command that begins with the same letters
        // from being counted.
        return out;
    }
    QString text(const char *key) { return root().l10n.translate(QString::fromUtf8(key)); }
};

// The spaces and plus sign are gone from the name that is sent, and the type is phone although the
// caller never states it.
TEST_F(SignInTest, PhoneNumbersAreCheckedWithTheDialPrefixAndBareDigits) {
    EXPECT_TRUE(check(QStringLiteral("phone-pass-1"), QStringLiteral("+86 138 1234 5678")).isEmpty());
    const QStringList sent = dispatchTargets(QStringLiteral("catuser"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("/light/dispatch/v2?cmd=catuser&name=8613812345678&password=phone-pass-1&type=phone")))
        << sent[0].toStdString();
}

// Forbidden characters and an empty password are caught before anything is sent, hence zero
// requests. The last two cases use valid credentials, so their refusal can only come from the
// scripted reason.
TEST_F(SignInTest, RefusalsCarryTheirMessagesAndSomeSendNothing) {
    struct Case {
        const char *what;
        const char *identifier;
        const char *password;
        std::optional<QString> scripted; // a reason the backend is told to give
        QString expected;
        int requests;
    } cases[] = {
        {"invalid character in the identifier", "a#b@x.com", "pw", std::nullopt, text("invalid_character"), 0},
        {"invalid character in the password", "free@example.com", "a;b", std::nullopt, text("invalid_character"), 0},
        {"empty password", "free@example.com", "", std::nullopt, text("login_required_fields"), 0},
        {"unknown account", "nobody@example.com", "pw", std::nullopt, text("login_credential_invalid"), 1},
        {"wrong password", "free@example.com", "wrong", std::nullopt, text("login_credential_invalid"), 1},
        {"other reason verbatim", "free@example.com", "free-pass-1", QStringLiteral("foo bar"), QStringLiteral("foo bar"), 1},
        {"device limit without entries", "free@example.com", "free-pass-1", QStringLiteral("invalid link"), text("device_limit_reached"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Request counts are per case, so the record is emptied along with any script left from
        // the case before.
        sim->clearRequests();
        sim->resetScript();
        if (c.scripted) sim->setReason(QStringLiteral("/light/dispatch/v2?cmd=catuser"), c.scripted, 1);
        EXPECT_EQ(refusal(QString::fromUtf8(c.password), QString::fromUtf8(c.identifier)), c.expected);
        EXPECT_EQ(dispatchTargets(QStringLiteral("catuser")).size(), c.requests);
    }
}

// The check offers two devices, and the id 7 of the first goes back as the tid of the sign-in,
// naming the entry to give up.
TEST_F(SignInTest, AFullAccountAnswersItsDeviceEntriesAndSignsInInPlaceOfOne) {
    const QVariantList entries = check(QStringLiteral("full-pass-1"), QStringLiteral("full@example.com"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("id")).toInt(), 7);

    const AccountOutcome outcome = test::runTask(
        root().account.accountSignIn(QStringLiteral("full@example.com"), QStringLiteral("full-pass-1"), QStringLiteral("7")));
    ASSERT_TRUE(outcome.done());
    EXPECT_TRUE(root().account.isSignedIn());
    EXPECT_FALSE(root().account.busy());
    const QStringList sent = dispatchTargets(QStringLiteral("signin"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("&name=full@example.com&password=full-pass-1&tid=7&device_model=")))
        << sent[0].toStdString();
    // Only the presence of the name is checked, since its value depends on the machine.
    EXPECT_TRUE(sent[0].contains(QStringLiteral("&device_name=")));
    EXPECT_LT(sent[0].indexOf(QStringLiteral("&device_os_version=")), sent[0].indexOf(QStringLiteral("&type=email")));
    // The status poll ran with the new token.
    EXPECT_EQ(dispatchTargets(QStringLiteral("status")).size(), 1);
}

// The first task begins running when it is called and is held without being awaited, so the
// account is busy when the second call arrives. That one ends as skipped, not failed, and sends no
// sign-in of its own.
TEST_F(SignInTest, ASecondSignInWhileBusyIsRefusedAtOnce) {
    auto first = root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    const AccountOutcome second = test::runTask(root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1")));
    EXPECT_EQ(second.kind, AccountOutcome::Kind::Skipped);
    // The task can only be moved, not copied. It is finished here so that the request count and
    // the busy flag below describe a settled state.
    EXPECT_TRUE(test::runTask(std::move(first)).done());
    EXPECT_EQ(dispatchTargets(QStringLiteral("signin")).size(), 1);
    EXPECT_FALSE(root().account.busy());
}

// A wrong password must release the busy flag as a success does, or the next sign-in would be
// skipped.
TEST_F(SignInTest, AFailedSignInClearsBusyAndCarriesTheMessage) {
    const AccountOutcome outcome =
        test::runTask(root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("wrong")));
    ASSERT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.message(), text("login_credential_invalid"));
    EXPECT_FALSE(root().account.busy());
    EXPECT_FALSE(root().account.isSignedIn());
}

} // namespace
