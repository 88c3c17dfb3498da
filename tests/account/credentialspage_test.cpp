/*
 * Drives the credentials step from outside: a page state is built from an argument map, filled
 * through its setters and told to submit or resend. That work finishes later, so the tests wait
 * for a visible end, such as loading() turning false, a dialog title or a pop, before they check
 * results. The page shares the root's account and dialog service with the test, which is how a
 * sign-in started by the test can block it and how the test answers its dialogs. What was sent is
 * read from the simulated backend's list of requests.
 */
#include "accountformfixture.h"

#include "app/account/accountcontroller.h"
#include "app/account/credentialspage.h"
#include "app/foundation/logsink.h"
#include "sim/backend/simusers.h"


using namespace vesk;

namespace {

// The credentials step's state over the root's services against the
// simulated backend. No window: the pages it would open or close stay as
// they are, the dialogs are listed by the dialog service.
class CredentialsPageTest : public test::AccountFormFixture {
protected:
    // An empty string means that no dialog is open, so waiting for a real title simply goes on
    // until one appears.
    QString topTitle() {
        const QVariantList open = root().dialogs.dialogs();
        return open.isEmpty() ? QString() : open.last().toMap().value(QStringLiteral("title")).toString();
    }
    // Closes the dialog on top once it shows the title; true when it did.
    bool closeDialog(const QString &title) {
        if (!test::waitUntil([&] { return topTitle() == title; })) return false;
        // The id is taken from the end of openIds() to match topTitle(), which reads the end of
        // dialogs().
        root().dialogs.close(root().dialogs.openIds().last(), true);
        return true;
    }
    QString text(const char *key) { return root().l10n.translate(QString::fromUtf8(key)); }
};

// The sign-in is started but not awaited, so it holds the account while both pages submit;
// awaiting it before the loop would leave nothing to refuse them. The title differs by type, the
// message is "account_busy" for both.
TEST_F(CredentialsPageTest, ABusyRefusalReleasesThePageAndSaysSo) {
    auto holding = root().account.accountSignIn(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    for (const char *type : {"register", "pass_set"}) {
        SCOPED_TRACE(type);
        CredentialsPageState page(deps(), {{QStringLiteral("type"), QString::fromUtf8(type)}, {QStringLiteral("name"), QStringLiteral("x@example.com")}});
        page.setPassword(QStringLiteral("secret1"));
        page.setCode(QStringLiteral("1234"));
        page.submitCredentials();
        ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
        EXPECT_EQ(topTitle(), text(QByteArray(type) == "register" ? "register_failed" : "pass_set_failed"));
        const QVariantList open = root().dialogs.dialogs();
        EXPECT_EQ(open.last().toMap().value(QStringLiteral("messages")).toList().first().toMap().value(QStringLiteral("text")).toString(),
                  text("account_busy"));
        // Closed before the next round, so that its title check cannot be met by this round's
        // dialog.
        root().dialogs.close(root().dialogs.openIds().last());
    }
    // The refused submits must not have disturbed the sign-in that held the account: it still ends
    // as done.
    EXPECT_TRUE(test::runTask(std::move(holding)).done());
}

// Follows one number through a registration in its two forms: the backend's code table and the
// sign-in use the bare digits 12025550123, while the remembered username keeps the plus,
// +12025550123.
TEST_F(CredentialsPageTest, ANumberOutsideThePrefixCountryIsRememberedWithItsDialCode) {
    useConfig({{QStringLiteral("phone_register_status"), QStringLiteral("on")}, {QStringLiteral("phone_countries"), QStringLiteral("CN|US")}});
    QStringList logged;
    createLogger();
    setLogObserver([&](const QString &line) { logged << line; });
    const QVariantMap phone{{QStringLiteral("phoneNumber"), QStringLiteral("+12025550123")},
                            {QStringLiteral("dialCode"), QStringLiteral("+1")},
                            {QStringLiteral("countryCode"), QStringLiteral("US")}};
    CredentialsPageState page(deps(), {{QStringLiteral("type"), QStringLiteral("register")}, {QStringLiteral("phone"), phone},
                                       {QStringLiteral("isPhone"), true}, {QStringLiteral("referral"), QString()}});
    ASSERT_TRUE(page.isPhone());
    // The question mark and equals sign make this no plain word, so the sign-up must go out
    // without a src parameter.
    root().context.setClipboardSource(QStringLiteral("camp?x=1"));
    // The code is filed under the digits without the plus. 4321 does not occur in the number
    // itself, so a logged number could not trip the log check below.
    sim->script().codes.insert(QStringLiteral("12025550123"), QStringLiteral("4321"));
    page.setPassword(QStringLiteral("us-pass-77"));
    page.setCode(QStringLiteral("4321"));
    page.submitCredentials();
    ASSERT_TRUE(closeDialog(text("register_success_title"))) << topTitle().toStdString();
    // The form ends by closing its pages.
    ASSERT_TRUE(test::waitUntil([&] { return navigator.pops > 0; }));
    EXPECT_FALSE(page.loading());
    EXPECT_TRUE(root().account.isSignedIn());
    EXPECT_EQ(test::runTask(root().secure.read(QStringLiteral("username"))), QStringLiteral("+12025550123"));
    // The sign-in that follows sends the number as the sign-up created it.
    int signIns = 0;
    // Each match adds 1. The closing ampersand makes the name match whole, so a longer number or
    // one sent with its plus would not count.
    for (const auto &r : sim->requests()) signIns += r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=signin&name=12025550123&"));
    EXPECT_EQ(signIns, 1);
    // A source that is no plain word is left out, logged by its key only.
    for (const auto &r : sim->requests()) {
        if (r.target.contains(QStringLiteral("cmd=signup_verify"))) {
            EXPECT_FALSE(r.target.contains(QStringLiteral("&src="))) << r.target.toStdString();
        }
    }
    // This compares whole lines, so the message must hold the key and nothing more; the checks
    // below search inside each line.
    EXPECT_TRUE(logged.contains(QStringLiteral("Clipboard value dropped: source")));
    // Neither the password, the code nor the dropped value reaches a log line.
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains(QStringLiteral("camp?x")));
        EXPECT_FALSE(line.contains(QStringLiteral("us-pass-77"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("4321"))) << line.toStdString();
    }
    // The observer refers to the local list, so it is replaced by an empty one before that list is
    // destroyed.
    setLogObserver({});
}

// The value of u in the copied link, ABC, is the referral. It fills a registration with no
// referral, leaves a given R1 alone and never reaches a pass_set page, even with an empty field.
TEST_F(CredentialsPageTest, TheClipboardReferralFillsOnlyAnEmptyField) {
    world->share->clipboard = QStringLiteral("https://example.com/x?u=ABC&channel=camp");
    CredentialsPageState fresh(deps(), {{QStringLiteral("type"), QStringLiteral("register")}});
    ASSERT_TRUE(test::waitUntil([&] { return fresh.referral() == QLatin1String("ABC"); }));
    CredentialsPageState given(deps(), {{QStringLiteral("type"), QStringLiteral("register")}, {QStringLiteral("referral"), QStringLiteral("R1")}});
    CredentialsPageState reset(deps(), {{QStringLiteral("type"), QStringLiteral("pass_set")}, {QStringLiteral("referral"), QString()}});
    // Both have read the launch parameters once the third page has.
    CredentialsPageState probe(deps(), {{QStringLiteral("type"), QStringLiteral("register")}});
    ASSERT_TRUE(test::waitUntil([&] { return probe.referral() == QLatin1String("ABC"); }));
    EXPECT_EQ(given.referral(), QStringLiteral("R1"));
    EXPECT_TRUE(reset.referral().isEmpty());
}

TEST_F(CredentialsPageTest, AFailedResendEnablesTheButtonAtOnce) {
    sim->setReason(QStringLiteral("/light/email/verifywithapp/v2"), QStringLiteral("over limit"), 1);
    CredentialsPageState page(deps(), {{QStringLiteral("type"), QStringLiteral("register")}, {QStringLiteral("name"), QStringLiteral("fresh@example.com")}});
    page.resendVerificationCode();
    // Read straight after the call, with no wait: the countdown starts at 60 before the backend
    // has answered.
    EXPECT_EQ(page.resendSeconds(), 60);
    ASSERT_TRUE(test::waitUntil([&] { return topTitle() == text("code_send_failed"); }));
    // The refusal resets the countdown; one left running would still show most of its 60 seconds
    // here.
    EXPECT_EQ(page.resendSeconds(), 0);
    EXPECT_EQ(root().dialogs.dialogs().last().toMap().value(QStringLiteral("messages")).toList().first().toMap().value(QStringLiteral("text")).toString(),
              text("code_over_limit"));
}

} // namespace
