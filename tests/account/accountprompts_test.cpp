// The account prompts and where their results lead, and what a refused guest
// request tells the user.
#include "app/account/accountprompts.h"
#include "app/account/guestdialogs.h"
#include "app/account/guestfailure.h"
#include "backend/recordingnavigator.h"
#include "connection/l10ntestsupport.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// No window is needed: a test opens a prompt or hands over a result, answers through the dialog
// service, then reads what the navigator recorded.
class AccountPromptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root->l10n.setLanguage(QStringLiteral("en"));
        // Titles and button texts are compared with translate(), so the tables must be in before a
        // prompt is built; a failed wait is fatal and the test body is then skipped.
        ASSERT_TRUE(test::waitForTables(root->l10n, QStringLiteral("no_account_signup_button")));
    }
    DialogService &dialogs() { return root->dialogs; }
    // The topmost open dialog's description.
    QVariantMap topDialog() {
        const QVariantList open = dialogs().dialogs();
        return open.isEmpty() ? QVariantMap() : open.last().toMap();
    }

    test::TestRoot root;
    test::RecordingNavigator navigator;
    // Built from the two members above, so it has to stay below them: members are initialised in
    // declaration order and destroyed in reverse.
    AccountPrompts prompts{root->dialogs, navigator, root->l10n};
};

// A result takes one of two ways. True and the word "code" open "code", and "login" opens "login";
// the tab flag is then expected as the replace flag and nothing is popped. The other results
// listed open nothing, and the tab flag decides about the page: "guest" with tab set gives one
// pop, false without it gives none.
TEST_F(AccountPromptsTest, PromptResultsLeadToRegistrationLoginOrAwayFromThePage) {
    struct Case {
        const char *name;
        QVariant result;
        bool tab;
        const char *route; // nullptr: none opened
        int pops;
    };
    const Case cases[] = {
        {"dismiss button", true, false, "code", 0},
        {"dismiss button in place of a page", true, true, "code", 0},
        {"login", QStringLiteral("login"), false, "login", 0},
        {"login in place of a page", QStringLiteral("login"), true, "login", 0},
        {"registration link", QStringLiteral("code"), false, "code", 0},
        {"closed", QVariant(), false, nullptr, 0},
        {"closed in place of a page", QVariant(), true, nullptr, 1},
        {"another word", QStringLiteral("guest"), true, nullptr, 1},
        {"false", false, false, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One navigator serves all rows, so its records are wiped first; a route left from the row
        // before would break the whole-list comparison below.
        navigator.opened.clear();
        navigator.replaced.clear();
        navigator.pops = 0;
        test::runTask(prompts.routeAccountPromptResult(c.result, c.tab));
        if (c.route) {
            EXPECT_EQ(navigator.opened, QStringList{QString::fromLatin1(c.route)});
            EXPECT_EQ(navigator.replaced, QList<bool>{c.tab});
        } else {
            EXPECT_TRUE(navigator.opened.isEmpty());
        }
        EXPECT_EQ(navigator.pops, c.pops);
    }
}

// Each row opens the prompt, checks its layout, answers it by a button or the close icon and
// checks where that led. Closing opens nothing, and pops the page only when the prompt stood in
// place of one.
TEST_F(AccountPromptsTest, AccountRequiredPromptsButtonsBarrierAndClosing) {
    struct Case {
        const char *name;
        AccountPromptOptions options;
        int alpha;
        const char *press; // "register", "login" or "close"
        const char *route;
        int pops;
    };
    // The alpha is out of 255, so the barrier over a page covers about 54% (138) and the one in
    // place of a page about 87% (221).
    const Case cases[] = {
        {"over a page, registration", {}, 138, "register", "code", 0},
        {"over a page, login", {}, 138, "login", "login", 0},
        {"over a page, closed", {}, 138, "close", nullptr, 0},
        {"in place of a page, closed", AccountPromptOptions::inPlaceOfPage(), 221, "close", nullptr, 1},
        {"in place of a page, login", AccountPromptOptions::inPlaceOfPage(), 221, "login", "login", 0},
    };
    const QString registerText = root->l10n.translate(QStringLiteral("no_account_signup_button"));
    const QString loginText = root->l10n.translate(QStringLiteral("login_existing_account"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        navigator.opened.clear();
        navigator.pops = 0;
        bool ended = false;
        // The lambda captures nothing on purpose: its temporary object is gone after this
        // statement, while parameters live in the coroutine's frame. The options are copied; the
        // two references point to objects that outlast the wait below.
        auto running = [](AccountPrompts &p, AccountPromptOptions o, bool &done) -> QCoro::Task<> {
            co_await p.showAccountRequiredPrompt(o);
            done = true;
        }(prompts, c.options, ended);
        // A QCoro task runs at once up to its first real suspension, so the dialog is expected to
        // be listed here without a wait.
        const QVariantMap dialog = topDialog();
        ASSERT_FALSE(dialog.isEmpty());
        EXPECT_EQ(dialog.value("title").toString(), root->l10n.translate(QStringLiteral("account_required_title")));
        EXPECT_EQ(dialog.value("barrierColor").value<QColor>().alpha(), c.alpha);
        EXPECT_TRUE(dialog.value("closeIcon").toBool());
        EXPECT_TRUE(dialog.value("dismissFullWidth").toBool());
        EXPECT_TRUE(dialog.value("extraFullWidth").toBool());
        const QVariantList buttons = dialog.value("buttons").toList();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0].toMap().value("text").toString(), registerText);
        EXPECT_EQ(buttons[1].toMap().value("text").toString(), loginText);
        const int id = dialog.value("id").toInt();
        const QString press = QString::fromLatin1(c.press);
        // The indexes rest on the button order asserted above: 0 is registration, 1 is login.
        if (press == QLatin1String("register")) dialogs().pressButton(id, 0);
        else if (press == QLatin1String("login")) dialogs().pressButton(id, 1);
        else dialogs().closeIconPressed(id);
        // The prompt may resume only after the press has returned, so the records are read after
        // this wait, which also keeps the flag in scope until the coroutine has set it.
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        EXPECT_EQ(navigator.opened, c.route ? QStringList{QString::fromLatin1(c.route)} : QStringList());
        EXPECT_EQ(navigator.pops, c.pops);
    }
}

// Unlike the account prompt, this one must carry no barrierColor entry at all, and its login opens
// with the replace flag false.
TEST_F(AccountPromptsTest, GuestStatusPromptLeadsOnWithoutReplacingThePage) {
    bool ended = false;
    auto running = [](AccountPrompts &p, bool &done) -> QCoro::Task<> {
        co_await p.showGuestStatusPrompt();
        done = true;
    }(prompts, ended);
    const QVariantMap dialog = topDialog();
    EXPECT_EQ(dialog.value("title").toString(), root->l10n.translate(QStringLiteral("guest_status_title")));
    EXPECT_FALSE(dialog.contains("barrierColor"));
    dialogs().pressButton(dialog.value("id").toInt(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(navigator.opened, QStringList{"login"});
    EXPECT_EQ(navigator.replaced, QList<bool>{false});
}

TEST(GuestFailure, ReasonsMapToTheirMessagesAndOnlyOverLimitUsesGuestModeUp) {
    struct Case {
        const char *reason;
        const char *key; // nullptr: the reason itself is shown
        bool marksUsed;
    };
    const Case cases[] = {
        {"not connect redis", "guest_mode_off_msg", false},
        {"not found pid", "guest_mode_off_msg", false},
        {"record not found", "guest_mode_off_msg", false},
        {"invalid client ip", "guest_mode_limit_reached", false},
        {"invalid request", "guest_mode_limit_reached", false},
        {"over limit guest", "guest_mode_limit_reached", true},
        {"Over limit guest", nullptr, false}, // matched exactly
        {"over limit guest ", nullptr, false},
        {"invalid sign", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const GuestFailure failure = guestFailureFor(QString::fromLatin1(c.reason));
        // A row without a key demands that messageKey is unset, not merely empty: "over limit
        // guest " with its trailing space must give nullopt and leave the guest unmarked.
        EXPECT_EQ(failure.messageKey, c.key ? std::optional<QString>(QString::fromLatin1(c.key)) : std::nullopt);
        EXPECT_EQ(failure.marksGuestUsed, c.marksUsed);
    }
}

} // namespace
