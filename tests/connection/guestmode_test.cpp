// The guest flow of a home page against the simulated backend: where the offer
// leads, what a refusal tells, what happens when the page goes while the flow
// runs, and presses during a guest request.
#include "l10ntestsupport.h"
#include "support/backendtest.h"

#include "app/connection/homestate.h"
#include "sim/core/simcoreproperties.h"

using namespace vesk;

namespace {

const QString kGuestPath = QStringLiteral("/api/v3/guest/get");

// Runs a HomeState against the simulated backend and watches the root's dialogs, preferences,
// account and analytics. The page is held by pointer so that a test can destroy it in the middle
// of a flow.
class GuestModeTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        root().l10n.setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(test::waitForTables(root().l10n, QStringLiteral("guest_mode_success_title")));
        // The sign and version are in place before the account starts up, and the account is ready
        // before the page is built on the root.
        root().tunnel.setSign(QString::fromLatin1(sim::kSimCoreSign));
        root().tunnel.setSecurityVersion(QString::fromLatin1(sim::kSimCoreSecurityVersion));
        test::runTask(root().account.ready());
        home = std::make_unique<HomeState>(root().homeEnvironment());
    }
    void TearDown() override {
        // The page is built from the root's environment, so it goes before the base class tears
        // down.
        home.reset();
        BackendTest::TearDown();
    }

    QVariantList open() { return root().dialogs.dialogs(); }
    // An empty map stands for no dialog, so the polls below can read any field before one has
    // opened.
    QVariantMap top() { return open().isEmpty() ? QVariantMap() : open().last().toMap(); }
    bool loading(const QVariantMap &dialog) { return dialog.value("icon").toMap().value("kind").toString() == "progress"; }
    // Opens the offer from the header's button and takes the trial.
    void takeTheTrial() {
        // The offer is recognised by its content source, since a loading dialog can be on top
        // first. Closing it with the result "guest" is what accepts the trial.
        home->loginPressed();
        ASSERT_TRUE(test::waitUntil([&] { return top().value("contentSource").toString().endsWith("GuestOfferContent.qml"); }));
        root().dialogs.closeFromContent(top().value("id").toInt(), QStringLiteral("guest"));
    }
    bool loggedGuestMode() {
        for (const QJsonObject &e : analyticsEvents())
            if (e.value("event").toString() == "guest_mode") return true;
        return false;
    }
    // The condition is never met, so this keeps waiting for the full 300 ms; it gives an unwanted
    // dialog or request time to show up before a test checks that there is none.
    void settle() { test::waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

    std::unique_ptr<HomeState> home;
};

TEST_F(GuestModeTest, TheOfferOrAPromptFollowsTheSwitchesTheUsedTrialAndTheUser) {
    struct Case {
        const char *name;
        const char *status, *repeat; // guest_mode_status, guest_mode_repeat_status
        bool used;                   // preference "guest"
        bool fromConnect;
        bool guestUser;
        const char *dialog; // "offer", or the prompt's title key
    };
    // The offer needs the switch on and either an unused trial or repeats on. Otherwise a press on
    // connect gets the account prompt, and so does the header without a user. A guest at the
    // header sees the guest status, but with the switch off and repeats on the account prompt
    // comes instead.
    const Case cases[] = {
        {"on, unused", "on", "off", false, true, false, "offer"},
        {"on, used, repeats on", "on", "on", true, true, true, "offer"},
        {"on, used, from connect", "on", "off", true, true, true, "account_required_title"},
        {"on, used, header, guest", "on", "off", true, false, true, "guest_status_title"},
        {"off, header, no user", "off", "off", false, false, false, "account_required_title"},
        {"off, header, guest", "off", "off", false, false, true, "guest_status_title"},
        {"off, repeats on, header, guest", "off", "on", false, false, true, "account_required_title"},
        {"switch absent, from connect", nullptr, nullptr, false, true, false, "account_required_title"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An absent switch is a case of its own: nullopt stands for no value, which has to act
        // like "off".
        sim->setConfigValue(QStringLiteral("guest_mode_status"), c.status ? std::optional<QString>(QString::fromLatin1(c.status)) : std::nullopt);
        sim->setConfigValue(QStringLiteral("guest_mode_repeat_status"), c.repeat ? std::optional<QString>(QString::fromLatin1(c.repeat)) : std::nullopt);
        root().prefs.setValue(QStringLiteral("guest"), c.used);
        root().account.setCurrentUser(std::nullopt);
        if (c.guestUser) ASSERT_TRUE(test::runTask(root().account.requestGuestAccount()).done());

        auto offering = home->guestMode().offerGuestMode(c.fromConnect);
        const QString dialog = QString::fromLatin1(c.dialog);
        // Requiring exactly one dialog keeps the wait from ending while a loading dialog is still
        // open beside it.
        ASSERT_TRUE(test::waitUntil([&] {
            return open().size() == 1 && (dialog == QLatin1String("offer") ? top().value("contentSource").toString().endsWith("GuestOfferContent.qml")
                                                                          : top().value("title").toString() == root().l10n.translate(dialog));
        }));
        root().dialogs.dismissRequested(top().value("id").toInt(), false);
        // The task is finished after the dismissal, because it waits for the dialog's answer.
        test::runTask(std::move(offering));
        EXPECT_TRUE(open().isEmpty());
        // The one request expected for a guest user is the set-up's own requestGuestAccount(), so
        // the flow itself adds none.
        EXPECT_EQ(sim->requestCount(kGuestPath), c.guestUser ? 1 : 0) << "closing asks for nothing";
        sim->clearRequests();
    }
}

TEST_F(GuestModeTest, ARefusalShowsItsMessageLogsItsReasonAndOnlyOverLimitUsesTheTrialUp) {
    struct Case {
        const char *reason;
        const char *key; // nullptr: the reason itself is shown
    };
    const Case cases[] = {
        {"not connect redis", "guest_mode_off_msg"},
        {"record not found", "guest_mode_off_msg"},
        {"invalid client ip", "guest_mode_limit_reached"},
        {"over limit guest", "guest_mode_limit_reached"},
        {"too many devices today", nullptr},
    };
    const QString failedTitle = root().l10n.translate(QStringLiteral("guest_mode_failed_title"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString reason = QString::fromLatin1(c.reason);
        // The "over limit guest" row leaves this preference true; removing it makes the trial
        // unused again for the next row.
        root().prefs.remove(QStringLiteral("guest"));
        sim->setReason(kGuestPath, reason, 1);
        takeTheTrial();
        ASSERT_TRUE(test::waitUntil([&] { return top().value("title").toString() == failedTitle; }));
        EXPECT_EQ(open().size(), 1);
        EXPECT_FALSE(home->guestBusy());
        const QString shown = top().value("messages").toList().value(0).toMap().value("text").toString();
        EXPECT_EQ(shown, c.key ? root().l10n.translate(QString::fromLatin1(c.key)) : reason);
        // Other refusals leave the preference absent, which value_or() reads as false, so the user
        // may try again.
        EXPECT_EQ(root().prefs.boolValue(QStringLiteral("guest")).value_or(false), reason == QLatin1String("over limit guest"));
        const QJsonObject event = analyticsEvents().constLast();
        EXPECT_EQ(event.value("event").toString(), QStringLiteral("guest_mode"));
        // The event carries the raw reason, even where the dialog shows a translated text.
        EXPECT_EQ(event.value("params").toObject(), (QJsonObject{{"value", 0}, {"type", reason}}));
        EXPECT_FALSE(root().account.current().has_value());
        root().dialogs.closeIconPressed(top().value("id").toInt());
        ASSERT_TRUE(test::waitUntil([&] { return open().isEmpty(); }));
    }
}

TEST_F(GuestModeTest, PageGoneWhileTheOfferLoadsClosesTheLoadingDialogAndOffersNothing) {
    // The delayed config reply keeps the offer loading long enough for the page to go first.
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), sim::Fault{.delayMs = 400, .times = 1});
    home->loginPressed();
    ASSERT_EQ(open().size(), 1);
    EXPECT_TRUE(loading(top()));
    home.reset();
    ASSERT_TRUE(test::waitUntil([&] { return sim->requestCount(QStringLiteral("/light/dispatch/v2")) >= 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return open().isEmpty(); }));
    // Without this wait, an offer opened late by the finished reply would go unnoticed.
    settle();
    EXPECT_TRUE(open().isEmpty());
}

// The guest request outlives its page: the token and the used trial are still stored, while the
// success dialog is left out.
TEST_F(GuestModeTest, PageGoneDuringTheGuestRequestStillClosesTheLoadingDialog) {
    sim->setFault(kGuestPath, sim::Fault{.delayMs = 400, .times = 1});
    takeTheTrial();
    ASSERT_TRUE(test::waitUntil([&] { return sim->receivedCount(kGuestPath) == 1; }));
    EXPECT_TRUE(home->guestBusy());
    ASSERT_EQ(open().size(), 1);
    EXPECT_TRUE(loading(top()));
    home.reset();

    // The logged event marks the end of the flow, so the checks below see its final state.
    ASSERT_TRUE(test::waitUntil([&] { return loggedGuestMode(); }));
    EXPECT_TRUE(open().isEmpty()); // no loading dialog left, and no success dialog over another page
    ASSERT_TRUE(root().account.current().has_value());
    EXPECT_EQ(root().account.current()->token, QStringLiteral("tok-guest"));
    EXPECT_EQ(root().prefs.boolValue(QStringLiteral("guest")), std::optional<bool>(true));
}

TEST_F(GuestModeTest, PressesWhileAGuestRequestRunsStartNothing) {
    // The 600 ms delay is longer than settle(), so the first request is meant to be still running
    // when the presses are judged.
    sim->setFault(kGuestPath, sim::Fault{.delayMs = 600, .times = 1});
    takeTheTrial();
    ASSERT_TRUE(test::waitUntil([&] { return home->guestBusy(); }));
    // Taking the trial has already fetched the config, so the later check compares with this count
    // and not with zero.
    const int configRequests = sim->receivedCount(QStringLiteral("/light/dispatch/v2"));
    home->loginPressed();
    home->onConnectButtonTap();
    // Called directly as well, so the guard must hold in the flow itself and not just in the
    // button handlers.
    test::runTask(home->guestMode().startGuestMode(false));
    settle();
    EXPECT_EQ(open().size(), 1); // the request's own loading dialog only
    EXPECT_EQ(sim->receivedCount(QStringLiteral("/light/dispatch/v2")), configRequests);

    const QString success = root().l10n.translate(QStringLiteral("guest_mode_success_title"));
    ASSERT_TRUE(test::waitUntil([&] { return top().value("title").toString() == success; }));
    EXPECT_EQ(open().size(), 1);
    EXPECT_FALSE(home->guestBusy());
    EXPECT_EQ(sim->receivedCount(kGuestPath), 1);
}

} // namespace
