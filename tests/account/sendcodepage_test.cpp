/*
 * Drives the send-code page through its state object, without a window, and judges it by the
 * requests the simulated backend recorded and the pages the recording navigator was asked to open.
 * One test varies configuration and route arguments to see when the phone input is offered; the
 * other follows a single page from its first press to the way back to login.
 */
#include "accountformfixture.h"

#include "app/account/accountcontroller.h"
#include "app/account/sendcodepage.h"

using namespace vesk;

namespace {

// The send-code step's state over the root's services against the
// simulated backend, with a navigator that records what the page opens.
class SendCodePageTest : public test::AccountFormFixture {
protected:
    // The prefix leaves out the version, so a request to any version of the endpoint is counted.
    int codeRequests() const {
        int n = 0;
        for (const auto &r : sim->requests()) n += r.target.startsWith(QStringLiteral("/light/email/verifywithapp"));
        return n;
    }
};

// The configured switch is required first; then either the route or the default method may choose
// the phone. A password reset rules it out even with the switch on.
TEST_F(SendCodePageTest, ThePhoneMethodNeedsItsSwitch) {
    struct Case {
        const char *what;
        QHash<QString, QString> config;
        QVariantMap args;
        bool allowed, isPhone;
    } cases[] = {
        {"switch absent", {}, {{"isPhone", true}}, false, false},
        {"switch on, route asks for phone", {{"phone_register_status", "on"}}, {{"isPhone", true}}, true, true},
        {"switch on, default method phone", {{"phone_register_status", "on"}, {"default_register_method", "phone"}}, {}, true, true},
        {"a reset never uses the phone input", {{"phone_register_status", "on"}}, {{"type", "pass_set"}, {"isPhone", true}}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case scripted before this case's configuration is set.
        sim->resetScript();
        useConfig(c.config);
        SendCodePageState page(deps(), c.args);
        EXPECT_EQ(page.phoneMethodAllowed(), c.allowed);
        EXPECT_EQ(page.isPhone(), c.isPhone);
    }
}

TEST_F(SendCodePageTest, APressWhileSendingDoesNothingAndAfterASendOpensTheNextStep) {
    sim::Fault slow;
    // Keeps the first send under way long enough for the second press to find the page still
    // loading.
    slow.delayMs = 300;
    sim->setFault(QStringLiteral("/light/email/verifywithapp/v2"), slow);
    SendCodePageState page(deps(), {{QStringLiteral("name"), QStringLiteral("fresh@example.com")}, {QStringLiteral("prev"), QStringLiteral("login")}});
    page.pressMain();
    page.pressMain();
    ASSERT_TRUE(test::waitUntil([&] { return page.codeSent() && !page.loading(); }));
    EXPECT_EQ(codeRequests(), 1);
    // Fatal on a mismatch, because the options of the last opened page are read next.
    ASSERT_EQ(navigator.opened, QStringList{QStringLiteral("register")});
    const QVariantMap extra = *navigator.options.last().extra;
    EXPECT_EQ(extra.value(QStringLiteral("name")).toString(), QStringLiteral("fresh@example.com"));
    EXPECT_EQ(extra.value(QStringLiteral("prev")).toString(), QStringLiteral("login"));
    // After the first send the button only goes on.
    page.pressMain();
    // The third press opens the next step again, making two, while the request count stays at one.
    EXPECT_EQ(navigator.opened.size(), 2);
    EXPECT_EQ(codeRequests(), 1);
    // Opened from the login page, the login link goes back to it.
    page.openLogin();
    EXPECT_EQ(navigator.pops, 1);
    EXPECT_EQ(navigator.opened.size(), 2);
}

} // namespace
