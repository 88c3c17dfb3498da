// Sign-up and password reset through the two steps of the account form,
// end to end against the simulated backend.
#include "homefixture.h"
#include "sim/backend/simusers.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Walks the form's two routes: "code" takes an e-mail address or phone number and requests a
// verification code, then "register" takes the password and that code and submits them. The codes
// are read from the simulated backend, or planted there, in place of a real message. What the
// client did is judged mainly by the request targets the backend recorded, often down to the order
// of the parameters, and then by the dialogs. Configuration is set before the launch, and the form
// is opened only on a running client.
class AccountFormE2e : public HomeE2e {
protected:
    QString routeName() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    bool waitRoute(const QString &name) { return test::waitUntil([&] { return routeName() == name; }, std::chrono::seconds(20)); }
    // The arguments select the purpose: none open the sign-up, and type "pass_set" opens the
    // password reset.
    void openForm(const QJsonObject &args) {
        value({{"cmd", "openRoute"}, {"route", "code"}, {"args", args}});
        ASSERT_TRUE(waitRoute(QStringLiteral("code")));
    }
    void typeInto(const QString &field, const QString &text) { send({{"cmd", "type"}, {"objectName", field}, {"text", text}}); }
    // Returns the raw JSON value, so the caller picks the conversion, such as toBool() for
    // visibility or toString() for a label.
    QJsonValue property(const QString &name, const QString &property) {
        return value({{"cmd", "property"}, {"objectName", name}, {"name", property}});
    }
    // A plain prefix match, so callers end the prefix with "?" or "&" to keep longer names out.
    QStringList sent(const QString &prefix) {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(prefix)) out << r.target;
        return out;
    }
    // The closing "&" ends the command name: asking for "signup" would not return "signup_verify"
    // requests.
    QStringList dispatched(const QString &cmd) { return sent(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + QLatin1Char('&')); }
    // Presses the first button, whatever its label. Without buttons it returns false before
    // first() is reached.
    bool dismissTop() {
        const QJsonArray buttons = topDialog().value("buttons").toArray();
        return !buttons.isEmpty() && send({{"cmd", "answer"}, {"button", buttons.first().toString()}}).value("ok").toBool();
    }
    // Sends a code to an e-mail address and waits for the credentials step;
    // the code the backend handed out.
    QString codeFor(const QString &email) {
        typeInto(QStringLiteral("sendCodeIdentifierField"), email);
        // EXPECT is used because ASSERT only compiles in functions returning void, and this one
        // returns the code.
        EXPECT_TRUE(click(QStringLiteral("sendCodeButton")));
        EXPECT_TRUE(waitRoute(QStringLiteral("register")));
        // Read only after the credentials step has appeared, when the backend has handled the
        // request and has a code to give.
        return backend.verificationCode(email);
    }
    // The sign-up of the clipboard campaign, with or without the agreement.
    QString campaignSignUp(bool agreement) {
        launch();
        // Filled before the form opens. "u" ends up in the referral field and is sent as
        // invitation_code=ABC, while "channel" is sent on as channel=camp.
        send({{"cmd", "setClipboard"}, {"text", "u=ABC&channel=camp"}});
        openForm({});
        const QString email = QStringLiteral("camp@example.com");
        const QString code = codeFor(email);
        // Submitting earlier could send the sign-up without the referral code.
        EXPECT_TRUE(test::waitUntil([&] { return property(QStringLiteral("credentialsReferralField"), QStringLiteral("text")) == QStringLiteral("ABC"); }));
        typeInto(QStringLiteral("credentialsPasswordField"), QStringLiteral("camp-pass"));
        typeInto(QStringLiteral("credentialsCodeField"), code);
        // The box starts out ticked, so a click is needed only to refuse.
        if (!agreement) {
            EXPECT_TRUE(click(QStringLiteral("credentialsAgreementBox")));
        }
        EXPECT_TRUE(click(QStringLiteral("credentialsSubmitButton")));
        // Waits for the request and not for a dialog, because the callers examine the target and
        // one of them looks at the resulting dialog itself.
        EXPECT_TRUE(test::waitUntil([&] { return !dispatched(QStringLiteral("signup_verify")).isEmpty(); }, std::chrono::seconds(20)));
        const QStringList signUps = dispatched(QStringLiteral("signup_verify"));
        return signUps.isEmpty() ? QString() : signUps.first();
    }
};

TEST_F(AccountFormE2e, APhoneResetSendsThePrefixedNumberAndSignsInWithIt) {
    launch();
    openForm({{"type", "pass_set"}});
    typeInto(QStringLiteral("sendCodeIdentifierField"), QStringLiteral("138 1234 5678"));
    ASSERT_TRUE(click(QStringLiteral("sendCodeButton")));
    ASSERT_TRUE(waitRoute(QStringLiteral("register")));
    const QStringList codeRequests = sent(QStringLiteral("/light/email/verifywithappchange/v2?"));
    ASSERT_EQ(codeRequests.size(), 1);
    // The typed "138 1234 5678" loses its spaces and gains the country code 86, giving
    // 8613812345678.
    EXPECT_TRUE(codeRequests[0].contains(QStringLiteral("name=8613812345678&type=phone"))) << codeRequests[0].toStdString();
    // The code is filed under the prefixed number, the name the client sends. Its leading zero
    // checks that codes are handled as text: as a number, 0123 would arrive as 123.
    backend.script().codes.insert(QStringLiteral("8613812345678"), QStringLiteral("0123"));
    typeInto(QStringLiteral("credentialsPasswordField"), QStringLiteral("secret1"));
    typeInto(QStringLiteral("credentialsCodeField"), QStringLiteral("0123"));
    ASSERT_TRUE(click(QStringLiteral("credentialsSubmitButton")));
    ASSERT_TRUE(waitForDialog(text("pass_set_succuss_title"))) << topDialog().value("title").toString().toStdString();
    const QStringList changes = dispatched(QStringLiteral("change"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].startsWith(QStringLiteral("/light/dispatch/v2?cmd=change&name=8613812345678&password=secret1&code=0123&type=phone")))
        << changes[0].toStdString();
    // Nobody pressed a sign-in button: the successful reset signs in by itself with the new
    // password.
    const QStringList signIns = dispatched(QStringLiteral("signin"));
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_TRUE(signIns[0].startsWith(QStringLiteral("/light/dispatch/v2?cmd=signin&name=8613812345678&password=secret1&"))) << signIns[0].toStdString();
    EXPECT_FALSE(analyticsEvents(QStringLiteral("login")).isEmpty());
    ASSERT_TRUE(dismissTop());
    // The form's pages closed back to the page that opened it.
    EXPECT_TRUE(waitRoute(QStringLiteral("home")));
}

TEST_F(AccountFormE2e, OverLimitShowsItsTextThenTheCredentialsStepAndBackSendsNothing) {
    launch();
    openForm({});
    // Only the first request is refused.
    backend.setReason(QStringLiteral("/light/email/verifywithapp/v2"), QStringLiteral("over limit"), 1);
    typeInto(QStringLiteral("sendCodeIdentifierField"), QStringLiteral("busy@example.com"));
    ASSERT_TRUE(click(QStringLiteral("sendCodeButton")));
    ASSERT_TRUE(waitForDialog(text("code_send_failed")));
    EXPECT_EQ(dialogMessage(), text("code_over_limit"));
    ASSERT_TRUE(dismissTop());
    // The form moves on despite the refusal, once the dialog has been dismissed.
    ASSERT_TRUE(waitRoute(QStringLiteral("register")));
    ASSERT_TRUE(click(QStringLiteral("backButton")));
    ASSERT_TRUE(waitRoute(QStringLiteral("code")));
    // After going back the button offers the next step instead of sending, and pressing it leads
    // straight to the credentials.
    EXPECT_EQ(property(QStringLiteral("sendCodeButton"), QStringLiteral("label")).toString(), text("next_step"));
    ASSERT_TRUE(click(QStringLiteral("sendCodeButton")));
    ASSERT_TRUE(waitRoute(QStringLiteral("register")));
    // The single request is the refused one, so the second press sent nothing.
    EXPECT_EQ(sent(QStringLiteral("/light/email/verifywithapp/v2?")).size(), 1);
}

TEST_F(AccountFormE2e, AClipboardReferralAndChannelReachTheSignUp) {
    const QString target = campaignSignUp(true);
    // The "&" on either side makes sure the code is exactly ABC.
    EXPECT_TRUE(target.contains(QStringLiteral("&invitation_code=ABC&"))) << target.toStdString();
    EXPECT_TRUE(target.contains(QStringLiteral("channel=camp"))) << target.toStdString();
    EXPECT_TRUE(target.contains(QStringLiteral("&newsletter=1"))) << target.toStdString();
    // The simulated backend knows no referrer ABC.
    ASSERT_TRUE(waitForDialog(text("register_failed")));
    EXPECT_EQ(dialogMessage(), text("referral_code_invalid"));
}

TEST_F(AccountFormE2e, AnUntickedAgreementSendsNoNewsletter) {
    const QString target = campaignSignUp(false);
    // Without a request the target would be empty and the check below would pass for the wrong
    // reason.
    ASSERT_FALSE(target.isEmpty());
    // Looks for the bare name, so newsletter=0 would fail as well: the parameter has to be left
    // out.
    EXPECT_FALSE(target.contains(QStringLiteral("newsletter"))) << target.toStdString();
}

TEST_F(AccountFormE2e, APhoneSignUpStoresTheNationalNumberAndWelcomes) {
    // Frees the number first, since the simulated backend already has an account under it and this
    // sign-up must be a new one.
    backend.users().removeAccount(backend.users().accountNamed(QStringLiteral("8613812345678")));
    backend.setConfigValue(QStringLiteral("phone_register_status"), QStringLiteral("on"));
    backend.setConfigValue(QStringLiteral("default_register_method"), QStringLiteral("phone"));
    backend.setConfigValue(QStringLiteral("phone_countries"), QStringLiteral("CN|US"));
    // Lower case here but upper case in the country list; the prefix 86 expected below shows that
    // both mean the same country.
    backend.setConfigValue(QStringLiteral("default_iso_code"), QStringLiteral("cn"));
    launch();
    openForm({});
    // The phone field depends on the configuration, so typing waits until it is shown.
    ASSERT_TRUE(test::waitUntil([&] { return property(QStringLiteral("sendCodePhoneField"), QStringLiteral("visible")).toBool(); }));
    typeInto(QStringLiteral("sendCodePhoneField"), QStringLiteral("13812345678"));
    ASSERT_TRUE(click(QStringLiteral("sendCodeButton")));
    ASSERT_TRUE(waitRoute(QStringLiteral("register")));
    const QString code = backend.verificationCode(QStringLiteral("8613812345678"));
    ASSERT_FALSE(code.isEmpty());
    typeInto(QStringLiteral("credentialsPasswordField"), QStringLiteral("phone-new-1"));
    typeInto(QStringLiteral("credentialsCodeField"), code);
    ASSERT_TRUE(click(QStringLiteral("credentialsSubmitButton")));
    ASSERT_TRUE(waitForDialog(text("register_success_title"))) << dialogMessage().toStdString();
    const QStringList signUps = dispatched(QStringLiteral("signup_verify"));
    ASSERT_EQ(signUps.size(), 1);
    EXPECT_TRUE(signUps[0].contains(QStringLiteral("cmd=signup_verify&name=8613812345678&password=phone-new-1&"))) << signUps[0].toStdString();
    // The request carried 8613812345678, but the number is remembered without the 86, as it was
    // typed.
    EXPECT_EQ(value({{"cmd", "rememberedUsername"}}).toString(), QStringLiteral("13812345678"));
    const QList<QJsonObject> events = analyticsEvents(QStringLiteral("sign_up"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value("params").toObject().value("method").toString(), QStringLiteral("phone"));
}

} // namespace
