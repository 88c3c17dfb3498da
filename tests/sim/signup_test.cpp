/*
 * Walks through opening an account and resetting a password on the simulated backend. Both start
 * with a code request for an e-mail address or a phone number; the test then reads the code from
 * backend.verificationCode() and sends it with the command that uses it. Refusals are compared by
 * their reason. Steps of a test share an account and a code, so they must run in the order
 * written.
 */
#include "simtest.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {
namespace {

// For identifiers that have no account yet; kResetCode is for those that do. Both end in "name=",
// ready for the address or number to follow.
const QString kCode = QStringLiteral("/light/email/verifywithapp/v2?name=");
const QString kResetCode = QStringLiteral("/light/email/verifywithappchange/v2?name=");
// One request and its outcome: the reason of a refusal, none for "ok".
struct SignUpStep {
    const char *what;
    QString target;
    std::optional<QString> refused;
};

class SimSignUp : public SimTest {
protected:
    void run(std::initializer_list<SignUpStep> steps) const {
        for (const SignUpStep &s : steps) {
            SCOPED_TRACE(s.what);
            EXPECT_EQ(outcome(s.target), s.refused);
        }
    }
    // The reason of a refusal; none for "ok".
    std::optional<QString> outcome(const QString &target) const {
        const SimReply reply = client.get(target);
        // Refusals arrive with HTTP 200 as well, so success has to be read from the status field
        // in the body, not from the HTTP status.
        EXPECT_EQ(reply.status, 200) << target.toStdString();
        if (reply.text(QStringLiteral("status")) == QLatin1String("ok")) return std::nullopt;
        return reply.text(QStringLiteral("reason"));
    }
};

TEST_F(SimSignUp, CodeRequestsAnswerByTheIdentifier) {
    // These scripts go by path alone, so the query is cut off at the '?'. The two counts are
    // separate: the reset refusal is still waiting after all the kCode cases have run.
    backend.setReason(kCode.left(kCode.indexOf('?')), QStringLiteral("over limit"), 1);
    backend.setReason(kResetCode.left(kResetCode.indexOf('?')), QStringLiteral("email server timeout"), 1);
    struct Case {
        const char *what;
        QString target;
        std::optional<QString> refused;
        QString codeFor; // an identifier that must then hold a code
    } cases[] = {
        {"scripted refusal", kCode + "new@example.com&type=email", QStringLiteral("over limit"), {}},
        {"new e-mail", kCode + "new@example.com&type=email", std::nullopt, QStringLiteral("new@example.com")},
        {"new phone", kCode + "8613700000000&type=phone", std::nullopt, QStringLiteral("8613700000000")},
        {"taken e-mail", kCode + "free@example.com&type=email", QStringLiteral("already exsited"), {}},
        {"not an e-mail", kCode + "nobody&type=email", QStringLiteral("invalid email"), {}},
        {"not a phone number", kCode + "86-137&type=phone", QStringLiteral("invalid phone"), {}},
        {"reset, scripted refusal", kResetCode + "free@example.com&type=email", QStringLiteral("email server timeout"), {}},
        {"reset of an unknown e-mail", kResetCode + "nobody@example.com&type=email", QStringLiteral("not found"), {}},
        {"reset of an unknown phone", kResetCode + "8613700000001&type=phone", QStringLiteral("not found phone"), {}},
        {"reset", kResetCode + "free@example.com&type=email", std::nullopt, QStringLiteral("free@example.com")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.target), c.refused);
        if (!c.codeFor.isEmpty()) {
            // The code is never taken from the reply: an accepted request must leave a
            // six-character code with the backend under that identifier.
            EXPECT_EQ(backend.verificationCode(c.codeFor).size(), 6);
        }
    }
}

TEST_F(SimSignUp, SignUpNeedsTheCodeAndAKnownReferrer) {
    // Asserted, because without an accepted request there would be no code for the steps below to
    // send.
    ASSERT_EQ(outcome(kCode + "new@example.com&type=email"), std::nullopt);
    const QString code = backend.verificationCode(QStringLiteral("new@example.com"));
    const QString signUp = kDispatch + "signup_verify&name=new@example.com&password=new-pass-1";
    backend.setReason(QStringLiteral("/light/dispatch/v2?cmd=signup_verify"), QStringLiteral("over limit users"), 1);
    // The unknown referrer comes first and must not spend the single scripted refusal, which the
    // second step expects. The code outlives all three refusals and still works in the fourth
    // step. "000000x" has seven characters, so it can't equal a six-character code by chance.
    run({
        {"unknown referrer", signUp + "&invitation_code=999&src=marvet&code=" + code + "&type=email", QStringLiteral("not found source")},
        {"scripted refusal", signUp + "&invitation_code=101&src=marvet&code=" + code + "&type=email", QStringLiteral("over limit users")},
        {"wrong code", signUp + "&invitation_code=101&src=marvet&code=000000x&type=email", QStringLiteral("invalid code")},
        {"signed up", signUp + "&invitation_code=101&src=marvet&code=" + code + "&type=email&newsletter=1", std::nullopt},
        {"the name is taken now", signUp + "&src=marvet&code=" + code + "&type=email", QStringLiteral("already exsited")},
    });
    // The new account signs in and counts as new: its trial order was paid at its creation.
    const QJsonObject in = client.get(kDispatch + "signin&name=new@example.com&password=new-pass-1&device_model=pc&device_name=d"
                                                  "&device_os_version=1&type=email&device=ffffffffffffffffffffffffffffffff")
                               .json();
    ASSERT_EQ(in.value("status").toString(), QStringLiteral("ok"));
    const QString token = in.value("token").toObject().value("token").toString();
    const QJsonObject orders = client.get(kDispatch + "accesses&token=" + token).json();
    // Exactly one order is expected; with more, first() below might not be the trial.
    ASSERT_EQ(orders.value("accesses").toArray().size(), 1);
    const QJsonObject trial = orders.value("accesses").toArray().first().toObject();
    // The two values must be identical, not just close, so the trial's pay time has to be the very
    // initime that the sign-in reports.
    EXPECT_EQ(trial.value("paytime"), in.value("user").toObject().value("initime"));
    EXPECT_EQ(trial.value("oid"), in.value("user").toObject().value("oid"));
}

TEST_F(SimSignUp, PasswordResetTakesTheCodeOnce) {
    ASSERT_EQ(outcome(kResetCode + "free@example.com&type=email"), std::nullopt);
    const QString code = backend.verificationCode(QStringLiteral("free@example.com"));
    const QString change = kDispatch + "change&name=free@example.com&password=changed-1&code=";
    // Neither refusal uses up the code, so it still works in the third step, which spends it and
    // replaces the old password. "111111x" is seven characters long and can't match the real code
    // by chance. The last two steps check both passwords through catuser.
    run({
        {"unknown account", kDispatch + "change&name=nobody@example.com&password=x&code=" + code + "&type=email", QStringLiteral("not found")},
        {"wrong code", change + "111111x&type=email", QStringLiteral("invalid code")},
        {"reset", change + code + "&type=email", std::nullopt},
        {"the same code again", change + code + "&type=email", QStringLiteral("invalid code")},
        {"old password", kDispatch + "catuser&name=free@example.com&password=free-pass-1&type=email", QStringLiteral("invalid user or password")},
        {"new password", kDispatch + "catuser&name=free@example.com&password=changed-1&type=email", std::nullopt},
    });
}

} // namespace
} // namespace vesk::test
