/*
 * Tests the requests behind the account forms (verification code, sign-up, password reset) against
 * a simulated backend, and the phone input helpers on their own. The fixture runs each request and
 * turns its end into text, either the error message or "(done)", which is compared with a
 * translated key. The backend's record of requests then shows that a form refused by the local
 * checks sent nothing and that an accepted one sent the expected parameters. Where a request
 * succeeds, its verification code has been put into the backend's script beforehand.
 */
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/account/accountformrequests.h"
#include "app/account/phoneinput.h"
#include "sim/backend/simusers.h"

using namespace vesk;

namespace {

// The code, sign-up and reset requests against the simulated backend,
// through the root's client, configuration and translation tables.
class AccountFormTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        test::runTask(root().account.ready());
    }
    QString text(const char *key) { return root().l10n.translate(QString::fromUtf8(key)); }
    // The message of a failed task; "(done)" when it did not fail.
    template <class Task> QString failure(Task task) {
        // runTask() throws again what the task threw. The pointer to the current exception keeps
        // its real type, which errorMessageOf() can look at, and "(no message)" keeps a failure
        // without text apart from a success.
        try {
            test::runTask(std::move(task));
        } catch (const std::exception &) {
            return errorMessageOf(std::current_exception()).value_or(QStringLiteral("(no message)"));
        }
        return QStringLiteral("(done)");
    }
    QString code(bool isPhone, const char *type, const QString &identifier) {
        return failure(requestVerificationCode(root().api, root().config, root().l10n, isPhone, QString::fromUtf8(type), identifier));
    }
    QString signUp(SignUpForm form) { return failure(requestSignUp(root().api, root().config, root().l10n, root().context, std::move(form))); }
    QString reset(const QString &c, const QString &password, const QString &identifier) {
        return failure(requestPasswordReset(root().api, root().config, root().l10n, root().context, c, password, identifier));
    }
    // Lists the recorded requests that begin with the prefix, from the start of the test on. A
    // check that nothing was sent therefore has to come before the request that is meant to go
    // out.
    QStringList targets(const QString &prefix) const {
        QStringList out;
        for (const auto &r : sim->requests())
            if (r.target.startsWith(prefix)) out << r.target;
        return out;
    }
    // Builds an e-mail form with the required fields only. Tests that need a phone, a referral or
    // a channel set those on the result.
    SignUpForm form(const QString &identifier, const QString &password, const QString &c) {
        SignUpForm f;
        f.identifier = identifier;
        f.password = password;
        f.code = c;
        return f;
    }
};

TEST_F(AccountFormTest, CodeRequestsCheckInTheirOrderAndSendNothingOnAFault) {
    struct Case {
        const char *what;
        bool isPhone;
        const char *type;
        QString identifier;
        QString expected;
    } cases[] = {
        {"empty e-mail for a sign-up", false, "register", QString(), text("email_invalid")},
        {"empty phone for a sign-up", true, "register", QString(), text("account_invalid")},
        {"empty identifier for a reset", false, "pass_set", QString(), text("account_invalid")},
        {"not an e-mail", false, "register", QStringLiteral("nobody"), text("email_invalid")},
        {"invalid character", true, "register", QStringLiteral("861381234;678"), text("invalid_character")},
        {"e-mail of 5", false, "pass_set", QStringLiteral("a@b.c"), text("account_invalid_length")},
        {"e-mail of 33", false, "register", QStringLiteral("a").repeated(23) + QStringLiteral("@example.c"),
         text("account_invalid_length")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(code(c.isPhone, c.type, c.identifier), c.expected);
    }
    // Checked before the valid request below, which does leave an entry under this path.
    EXPECT_TRUE(targets(QStringLiteral("/light/email/")).isEmpty());
    // Six characters pass the length check and reach the backend.
    EXPECT_EQ(code(false, "pass_set", QStringLiteral("a@b.cd")), text("account_not_found"));
    // The "@" travels percent-encoded as %40, and the type sent is the kind of identifier, not the
    // "pass_set" the caller gave.
    EXPECT_EQ(targets(QStringLiteral("/light/email/verifywithappchange/v2?name=a%40b.cd&type=email")).size(), 1);
}

TEST_F(AccountFormTest, KindSpecificKeysComeFirstWhenTheTableHasThem) {
    // The e-mail length message has no key of its own; the phone's "exist" does.
    EXPECT_EQ(code(false, "register", QStringLiteral("free@example.com")), text("email_exist"));
    // The same refusal gives a different message for each kind: a phone gets "phone_exist" where
    // the e-mail above gets "email_exist".
    EXPECT_EQ(code(true, "register", QStringLiteral("8613812345678")), text("phone_exist"));
    // The expectation names both candidate keys in their order. The same request in the test
    // before ends at "account_invalid", so that is the one the table has.
    EXPECT_EQ(code(false, "pass_set", QString()), root().l10n.translateFirst({QStringLiteral("email_or_phone_invalid"),
                                                                              QStringLiteral("account_invalid")}));
}

TEST_F(AccountFormTest, ServerReasonsReadByTheirRequest) {
    const LocalisationController &l10n = root().l10n;
    const auto code = AccountFormRequest::Code, up = AccountFormRequest::SignUp, reset = AccountFormRequest::Reset;
    // A reason is translated only for the requests it belongs to: "invalid code" has a message for
    // sign-up and reset, but comes back unchanged for a code request. Reasons that are not
    // recognised are passed through as the server wrote them, and no reason gives no message. The
    // spelling "exsited" is the server's and has to be matched as it is, including its case, as
    // the row with a capital A shows.
    struct Case {
        AccountFormRequest request;
        const char *kind;
        std::optional<QString> reason;
        std::optional<QString> expected;
    } cases[] = {
        {code, "phone", QStringLiteral("already exsited"), text("phone_exist")},
        {code, "email", QStringLiteral("already exsited"), text("email_exist")},
        {up, "phone", QStringLiteral("already exsited"), text("phone_exist")},
        {reset, "phone", QStringLiteral("already exsited"), QStringLiteral("already exsited")},
        {code, "email", QStringLiteral("not found email"), text("account_not_found")},
        {up, "email", QStringLiteral("not found"), QStringLiteral("not found")},
        {reset, "phone", QStringLiteral("not found phone"), text("account_not_found")},
        {code, "phone", QStringLiteral("invalid phone"), text("account_not_accepted")},
        {up, "phone", QStringLiteral("invalid phone"), QStringLiteral("invalid phone")},
        {code, "email", QStringLiteral("sms server timeout"), text("verification_server_timeout")},
        {reset, "email", QStringLiteral("timeout"), QStringLiteral("timeout")},
        {code, "email", QStringLiteral("invalid code"), QStringLiteral("invalid code")},
        {up, "email", QStringLiteral("invalid code"), text("verification_code_invalid")},
        {reset, "email", QStringLiteral("invalid code"), text("verification_code_invalid")},
        {up, "email", QStringLiteral("not found source"), text("referral_code_invalid")},
        {reset, "email", QStringLiteral("not found source"), QStringLiteral("not found source")},
        {up, "email", QStringLiteral("over limit users"), text("device_registration_limit_reached")},
        {code, "email", QStringLiteral("over limit"), QStringLiteral("over limit")},
        {code, "email", QStringLiteral("Already exsited"), QStringLiteral("Already exsited")},
        {code, "email", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.value_or(QStringLiteral("(none)")).toStdString());
        // The mapping is called directly, without a request, so each combination of request, kind
        // and reason can be tried without scripting the backend.
        EXPECT_EQ(accountFormRefusalMessage(l10n, c.request, QString::fromUtf8(c.kind), c.reason), c.expected);
    }
}

TEST_F(AccountFormTest, SignUpChecksInItsOrderBeforeAnyRequest) {
    const QString ok = QStringLiteral("new-user@example.com");
    // Missing fields are reported first, so an empty code says "register_required_fields" and not
    // that the code is invalid. The referral is searched for forbidden characters like the other
    // fields. left(5) counts UTF-16 units, so five of the ten remain and the password is too
    // short. The last row has a password of 32, which passes where 33 fails, and so gets as far as
    // the check of the code.
    struct Case {
        const char *what;
        SignUpForm form;
        QString expected;
    } cases[] = {
        {"empty identifier", form(QString(), QStringLiteral("secret1"), QStringLiteral("1234")), text("register_required_fields")},
        {"empty phone", [&] { auto f = form(QString(), QStringLiteral("secret1"), QStringLiteral("1234")); f.isPhone = true; return f; }(),
         text("register_required_fields")},
        {"empty code", form(ok, QStringLiteral("secret1"), QString()), text("register_required_fields")},
        {"invalid character in the referral", [&] { auto f = form(ok, QStringLiteral("secret1"), QStringLiteral("1234")); f.referral = QStringLiteral("a&b"); return f; }(),
         text("invalid_character")},
        {"identifier of 5", form(QStringLiteral("a@b.c"), QStringLiteral("secret1"), QStringLiteral("1234")), text("account_invalid_length")},
        {"password of 33", form(ok, QStringLiteral("p").repeated(33), QStringLiteral("1234")), text("pass_invalid_length")},
        // UTF-16 units: five characters beyond the basic plane are ten.
        {"password of 10 units", form(ok, QStringLiteral("😀😀😀😀😀").left(5), QStringLiteral("1234")), text("pass_invalid_length")},
        {"code with a letter", form(ok, QStringLiteral("p").repeated(32), QStringLiteral("12a4")), text("verification_code_invalid")},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(signUp(c.form), c.expected);
    }
    // None of the rows may have reached the backend, whichever check stopped it.
    EXPECT_TRUE(targets(QStringLiteral("/light/dispatch/v2?cmd=signup_verify")).isEmpty());
}

TEST_F(AccountFormTest, SignUpSendsOnlyWhatItHasAndPlainClipboardWords) {
    // Longer than what is sent: of these 250 characters the request carries the first 200 as its
    // src.
    root().context.setClipboardSource(QStringLiteral("s").repeated(250));
    SignUpForm f = form(QStringLiteral("new-user@example.com"), QStringLiteral("p").repeated(32), QStringLiteral("0123"));
    // The angle brackets make this no plain word, so it must not get into the request.
    f.channel = QStringLiteral("camp<script>");
    // The backend compares the code with its script, so it has to be there before the sign-up. The
    // leading zero shows that codes are handled as text: as a number this one would arrive as 123.
    sim->script().codes.insert(f.identifier, QStringLiteral("0123"));
    EXPECT_EQ(signUp(f), QStringLiteral("(done)"));
    const QStringList sent = targets(QStringLiteral("/light/dispatch/v2?cmd=signup_verify&"));
    ASSERT_EQ(sent.size(), 1);
    // One prefix covers the order of the parameters, the encoded name, a password at the full 32
    // characters and the shortened src.
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("/light/dispatch/v2?cmd=signup_verify&name=new-user%40example.com&password=") +
                                   QStringLiteral("p").repeated(32) + QStringLiteral("&src=") + QStringLiteral("s").repeated(200) +
                                   QStringLiteral("&code=0123&type=email&")))
        << sent[0].toStdString();
    // The form set neither of these, and a value that is not set is left out altogether, not sent
    // empty.
    EXPECT_FALSE(sent[0].contains(QStringLiteral("invitation_code")));
    EXPECT_FALSE(sent[0].contains(QStringLiteral("newsletter")));
    // A channel that is no plain word leaves the build's own.
    EXPECT_TRUE(sent[0].contains(QStringLiteral("&channel=seo"))) << sent[0].toStdString();
    // The sign-in that follows uses the new account.
    EXPECT_EQ(targets(QStringLiteral("/light/dispatch/v2?cmd=signin&name=new-user%40example.com&")).size(), 1);
}

TEST_F(AccountFormTest, ResetChecksInItsOrderAndSendsAPhoneWithItsPrefix) {
    // The order is the same as for a sign-up: missing fields, forbidden characters, lengths, then
    // the form of the code. "12;4" would fail as a code too, but the character check comes earlier
    // and gives its own message.
    struct Case {
        const char *what;
        const char *code, *password, *identifier;
        QString expected;
    } cases[] = {
        {"empty password", "1234", "", "free@example.com", text("pass_set_required_fields")},
        {"empty identifier", "1234", "secret1", "", text("pass_set_required_fields")},
        {"invalid character in the code", "12;4", "secret1", "free@example.com", text("invalid_character")},
        {"e-mail of 5", "1234", "secret1", "a@b.c", text("account_invalid_length")},
        {"password of 33", "1234", "ppppppppppppppppppppppppppppppppp", "free@example.com", text("pass_invalid_length")},
        {"code with a letter", "12a4", "secret1", "free@example.com", text("verification_code_invalid")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reset(QString::fromUtf8(c.code), QString::fromUtf8(c.password), QString::fromUtf8(c.identifier)), c.expected);
    }
    // Has to stand before the successful reset below, which sends this very command.
    EXPECT_TRUE(targets(QStringLiteral("/light/dispatch/v2?cmd=change")).isEmpty());

    // The code is filed under the number with its 86 in front, because that is the name the
    // request will carry.
    sim->script().codes.insert(QStringLiteral("8613812345678"), QStringLiteral("0123"));
    // The number is typed with spaces and without a dial code. The spaces are dropped and 86 is
    // added, giving 8613812345678. Nothing tells the request that this is a phone; it finds that
    // out from the identifier and sends type=phone.
    EXPECT_EQ(reset(QStringLiteral("0123"), QStringLiteral("p").repeated(32), QStringLiteral("138 1234 5678")), QStringLiteral("(done)"));
    const QStringList sent = targets(QStringLiteral("/light/dispatch/v2?cmd=change&"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("/light/dispatch/v2?cmd=change&name=8613812345678&password=") + QStringLiteral("p").repeated(32) +
                                   QStringLiteral("&code=0123&type=phone&")))
        << sent[0].toStdString();
    // After the reset a sign-in follows by itself, and it has to use the same prefixed name or it
    // would ask for another account.
    EXPECT_EQ(targets(QStringLiteral("/light/dispatch/v2?cmd=signin&name=8613812345678&")).size(), 1);
}

TEST_F(AccountFormTest, ANumberWithItsDialCodeIsNotPrefixedAgain) {
    // The account is created here under the full number, so a reset can only succeed if it asks
    // for exactly these digits.
    sim->users().createAccount(QStringLiteral("12025550123"), QStringLiteral("old-pass"), sim->now());
    sim->script().codes.insert(QStringLiteral("12025550123"), QStringLiteral("5555"));
    // Only the plus and the spaces go, which leaves 12025550123. Adding the default 86 as well
    // would give 8612025550123, and neither of the two requests below would be found.
    EXPECT_EQ(reset(QStringLiteral("5555"), QStringLiteral("new-pass"), QStringLiteral("+1 202 555 0123")), QStringLiteral("(done)"));
    EXPECT_EQ(targets(QStringLiteral("/light/dispatch/v2?cmd=change&name=12025550123&")).size(), 1);
    EXPECT_EQ(targets(QStringLiteral("/light/dispatch/v2?cmd=signin&name=12025550123&")).size(), 1);
}

TEST_F(AccountFormTest, ASecondSignUpWhileBusyIsRefusedAtOnce) {
    // The sign-in is started but not waited for, which leaves the account holder busy during the
    // next two calls.
    auto first = root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    const AccountOutcome refused = test::runTask(root().account.signUp(form(QStringLiteral("x@example.com"), QStringLiteral("secret1"), QStringLiteral("1"))));
    // Skipped is a result of its own and not a failure, so a caller can tell a call made while
    // busy from one that was tried and refused.
    EXPECT_EQ(refused.kind, AccountOutcome::Kind::Skipped);
    // The reset is held off by the same running sign-in, so the operations exclude each other and
    // not just a second one of their own kind.
    const AccountOutcome resetRefused = test::runTask(root().account.resetPassword(QStringLiteral("1"), QStringLiteral("secret1"), QStringLiteral("x@example.com")));
    EXPECT_EQ(resetRefused.kind, AccountOutcome::Kind::Skipped);
    // Only now is the first task waited for. It still succeeds, so the refused calls did not
    // disturb it.
    EXPECT_TRUE(test::runTask(std::move(first)).done());
    EXPECT_TRUE(targets(QStringLiteral("/light/dispatch/v2?cmd=signup_verify")).isEmpty());
}

TEST(PhoneInput, CountriesAllowedAndPriorityFirst) {
    // China stands before the United States here, so the first expectation below, with the United
    // States in front, can only come from the priority list.
    const QList<PhoneCountryEntry> all{{"CN", "+86", "China"}, {"US", "+1", "United States"}, {"GB", "+44", "United Kingdom"},
                                       {"JP", "+81", "Japan"}, {"AU", "+61", "Australia"}};
    const auto isoCodes = [](const QList<PhoneCountryEntry> &list) {
        QStringList out;
        for (const auto &c : list) out << c.isoCode;
        return out;
    };
    // The second argument limits the result to the countries it names. When it is empty, as in the
    // next call, there is no limit and all five come through.
    EXPECT_EQ(isoCodes(orderPhoneCountries(all, {"US", "CN"}, {"US", "CN"})), (QStringList{"US", "CN"}));
    // Others follow by dial code compared as text: "+44" < "+61" < "+81".
    EXPECT_EQ(isoCodes(orderPhoneCountries(all, {}, {"JP", "CN"})), (QStringList{"JP", "CN", "US", "GB", "AU"}));
}

TEST(PhoneInput, ReportedValuesAgainstTheField) {
    const PhoneValue cn{"+8613812345678", "+86", "CN"};
    // The field already shows the national number: kept as it is.
    PhoneFieldUpdate u = applyPhoneInputChange(cn, QStringLiteral("13812345678"), 11);
    // No text in the update means that the field keeps what the user typed.
    EXPECT_FALSE(u.text);
    // Typed with spaces: the field takes the national number; the caret
    // goes no further than where the old and new texts still agree.
    u = applyPhoneInputChange(cn, QStringLiteral("138 1234 5678"), 8);
    ASSERT_TRUE(u.text);
    EXPECT_EQ(*u.text, QStringLiteral("13812345678"));
    // "138 1234 5678" and "13812345678" agree on their first three characters only, so the caret
    // moves from 8 back to 3.
    EXPECT_EQ(u.caret, 3);
    u = applyPhoneInputChange(cn, QStringLiteral("+13812345678"), 5);
    ASSERT_TRUE(u.text);
    // The old text begins with a plus and the new one with a 1. They agree on nothing, so the
    // caret goes from 5 to the start.
    EXPECT_EQ(u.caret, 0);
    // The whole international number typed: kept under the dial code.
    u = applyPhoneInputChange(cn, QStringLiteral("8613812345678"), 13);
    EXPECT_FALSE(u.text);
    // The typed digits are not searched for a dial code: "+86" is put in front of all of them, so
    // the 86 appears twice.
    EXPECT_EQ(u.value.international, QStringLiteral("+868613812345678"));
}

TEST(PhoneInput, RetiredRegionCodesAreReplaced) {
    // The two lists are matched by position, so an entry added to one needs its partner at the
    // same place in the other. The last pair is a code still in use, which has to come back
    // unchanged.
    const QStringList retired{"BU", "DD", "FX", "TP", "YD", "ZR", "CN"};
    const QStringList current{"MM", "DE", "FR", "TL", "YE", "CD", "CN"};
    for (int i = 0; i < retired.size(); ++i) EXPECT_EQ(currentRegionCode(retired[i]), current[i]);
}

} // namespace
