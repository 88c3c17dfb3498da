// The re-check with the application's own reload after a new host: its
// configuration, translations, account, nodes and orders against the
// simulated backend, with the window's navigation recorded.
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "backend/recordingnavigator.h"
#include "backend/recordingrepairer.h"
#include "backend/translatedbackendtest.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace vesk::test {
namespace {

// Each test gets its own re-check, joined to the root's real reload but to a recorded navigator
// and repairer. What the reload did is read from the order of the backend's request log and from
// the dialogs on show.
class HostReloadTest : public TranslatedBackendTest {
protected:
    void SetUp() override {
        TranslatedBackendTest::SetUp();
        startBackend();
        root().discovery.settings().tables = DiscoveryTables{};
        recheck = makeRecheck(navigator, root().reload, repair);
    }
    // Open dialogs go first, since a re-check may still be waiting for an answer to one. The
    // re-check is then destroyed before the base fixture's own tear-down, while the root whose
    // reload it was given is still in use.
    void TearDown() override {
        closeAllDialogs();
        recheck.reset();
        TranslatedBackendTest::TearDown();
    }

    // A re-check to its end: discovery, the reload and its dialogs over.
    void recheckToTheEnd(RecheckOptions options) {
        // The task's return is not the end: the discovery flag can stay set while a dialog is
        // open, so the helper waits for it to clear. A privacy consent left unanswered would
        // therefore run into the 20 second limit.
        runTask(recheck->recheckHosts(options));
        ASSERT_TRUE(waitUntil([this] { return !root().hosts.discoveryRunning(); }, 20s));
    }
    // Where the first request on a target holding `part` lies in the backend's log; -1 for none.
    int firstRequest(const QString &part) const {
        // Works on one copy of the log, so requests arriving meanwhile cannot shift the indexes
        // within a call. Later calls may see a longer log, but earlier indexes stay valid until it
        // is cleared.
        const QList<sim::LoggedRequest> log = sim->requests();
        for (int i = 0; i < log.size(); ++i)
            if (log.at(i).target.contains(part)) return i;
        return -1;
    }
    std::string requestLog() const {
        QStringList targets;
        for (const sim::LoggedRequest &r : sim->requests()) targets << r.target.left(60);
        return targets.join(QLatin1Char('\n')).toStdString();
    }
    QString titleOf(const QVariant &dialog) const { return dialog.toMap().value("title").toString(); }

    RecordingNavigator navigator;
    RecordingRepairer repair;
    std::unique_ptr<HostRecheck> recheck;
};

TEST_F(HostReloadTest, ReloadAsksForConfigurationAndTranslationsThenTheStatusThenOrdersAndNodes) {
    signInAs(QStringLiteral("tok-vip"));
    // From here the log starts empty, so index 0 is the first request after the sign-in.
    sim->clearRequests();
    recheckToTheEnd({.silent = true});
    // Orders and nodes may be requested after the discovery flag has cleared, so they are waited
    // for. No order between these two is expected.
    ASSERT_TRUE(waitUntil([this] { return firstRequest("cmd=accesses") >= 0 && firstRequest("cmd=nodev2") >= 0; })) << requestLog();
    const int config = firstRequest("cmd=const");
    const int translations = firstRequest("/api/all/translation");
    const int status = firstRequest("cmd=status");
    // A missing request has index -1, so this check carries the chain below: with the
    // configuration at 0 or later, each following index must be larger and therefore present too.
    EXPECT_GE(config, 0) << requestLog();
    EXPECT_LT(config, translations) << requestLog();
    EXPECT_LT(translations, status) << requestLog();
    EXPECT_LT(status, firstRequest("cmd=accesses")) << requestLog();
    EXPECT_LT(status, firstRequest("cmd=nodev2")) << requestLog();
    EXPECT_TRUE(root().account.isSignedIn());
}

TEST_F(HostReloadTest, OnlyTheServersOwnWordOnTheStatusPollSignsOut) {
    // A request that never comes back ends as a time-out soon here.
    root().api.longestExchange = 500ms;
    const QString statusPath = QStringLiteral("/light/dispatch/v2?cmd=status");
    // A fault breaks the exchange itself, while a reason is an answer from the server. Each case
    // sets just one of them, and only the answer may sign the user out.
    struct Case {
        const char *name;
        std::optional<sim::Fault> fault;
        std::optional<QString> reason;
        bool staysSignedIn;
    } cases[] = {
        {"time-out", sim::Fault{.hang = true}, std::nullopt, true},
        {"connection dropped", sim::Fault{.close = true}, std::nullopt, true},
        {"server error page", sim::Fault{.status = 503}, std::nullopt, true},
        {"the server says invalid token", std::nullopt, QStringLiteral("invalid token"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's fault or reason. The sign-in after it is repeated because a
        // case may have ended signed out.
        sim->resetScript();
        signInAs(QStringLiteral("tok-vip"));
        if (c.fault) sim->setFault(statusPath, *c.fault);
        if (c.reason) sim->setReason(statusPath, c.reason);
        sim->clearRequests();
        recheckToTheEnd({.silent = true});
        if (c.staysSignedIn) {
            // The orders of the kept user are loaded after the failed poll.
            EXPECT_TRUE(waitUntil([this] { return firstRequest("cmd=accesses") >= 0; })) << requestLog();
            EXPECT_TRUE(root().account.isSignedIn());
            EXPECT_EQ(root().account.current()->token, QStringLiteral("tok-vip"));
        } else {
            EXPECT_TRUE(waitUntil([this] { return !root().account.isSignedIn(); }));
            // After a sign-out the reload must stop short of the orders, which belong to the user
            // who has gone.
            EXPECT_EQ(firstRequest("cmd=accesses"), -1) << requestLog();
        }
        EXPECT_EQ(firstRequest("/api/app/user/token/delete"), -1) << "the device stays registered";
    }
}

// A reset from another word moves to a new storage account and drops the stored word; a reset from
// the default word keeps both. Going home and forgetting the route mode tip happen in either case.
TEST_F(HostReloadTest, ServiceResetReturnsToTheDefaultWordAndHome) {
    struct Case {
        const char *name;
        QString word;
        bool storageReplaced;
    } cases[] = {{"from another word", QStringLiteral("brandA"), true}, {"from the default word", QStringLiteral("vesk"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves its success dialog open, which would spoil the count of one at
        // the end of the loop.
        closeAllDialogs();
        navigator.opened.clear();
        root().context.setApp(c.word);
        root().prefs.setValue(QStringLiteral("app"), c.word);
        root().prefs.setValue(QStringLiteral("hideRouteModeTip"), true);
        root().secure.openFor(c.word);
        // Counted after the storage was opened for the case's word, so that only an account opened
        // by the reset itself adds to it.
        const qsizetype accounts = world->storageAccounts.size();
        sim->clearRequests();
        recheckToTheEnd({.silent = false, .serviceReset = true});
        EXPECT_EQ(root().context.app(), QStringLiteral("vesk"));
        EXPECT_EQ(root().prefs.contains(QStringLiteral("app")), !c.storageReplaced);
        if (c.storageReplaced) {
            ASSERT_EQ(world->storageAccounts.size(), accounts + 1);
            EXPECT_EQ(world->storageAccounts.constLast(), QStringLiteral("vesk_app_config_service"));
        } else {
            EXPECT_EQ(world->storageAccounts.size(), accounts);
            EXPECT_EQ(root().prefs.value(QStringLiteral("app")).toString(), QStringLiteral("vesk"));
        }
        EXPECT_EQ(navigator.opened, QStringList{QStringLiteral("home")});
        EXPECT_FALSE(root().prefs.contains(QStringLiteral("hideRouteModeTip")));
        // The configuration went out under the default word.
        const int config = firstRequest("cmd=const");
        // Must stop the test on failure, as the index is used to read the log next and -1 would be
        // out of range.
        ASSERT_GE(config, 0) << requestLog();
        // The closing ampersand makes the whole value match; a longer word that merely begins with
        // vesk would not.
        EXPECT_TRUE(sim->requests().at(config).target.contains("app=vesk&")) << requestLog();
        ASSERT_TRUE(waitUntil([this] { return titleOf(topDialog()) == text(QStringLiteral("brain_reset_success_title")); }));
        EXPECT_EQ(root().dialogs.dialogs().size(), 1) << "the loading dialog has closed";
    }
}

TEST_F(HostReloadTest, SuccessComesHalfASecondAfterTheLoadingDialogCloses) {
    QElapsedTimer clock;
    std::optional<qint64> loadingClosed, successShown;
    const QString success = text(QStringLiteral("host_get_success_title"));
    // Goes before the values it writes, so the tear-down's closing dialogs find no watcher.
    QObject watch;
    QObject::connect(&root().dialogs, &DialogService::dialogsChanged, &watch, [&] {
        const QVariantList open = root().dialogs.dialogs();
        // Only the first moment is kept for both times, since the signal can fire again later. An
        // empty list after a change means that the loading dialog has gone.
        if (open.isEmpty() && !loadingClosed) loadingClosed = clock.elapsed();
        if (!open.isEmpty() && titleOf(open.constLast()) == success && !successShown) successShown = clock.elapsed();
    });
    // Started before the re-check, because an elapsed time read from a timer that was never
    // started is undefined.
    clock.start();
    recheckToTheEnd({.silent = false});
    ASSERT_TRUE(waitUntil([&] { return successShown.has_value(); }));
    ASSERT_TRUE(loadingClosed.has_value());
    EXPECT_GE(*successShown - *loadingClosed, 500);
}

TEST_F(HostReloadTest, SilentSuccessStillAsksForThePrivacyConsent) {
    root().prefs.setValue(QStringLiteral("privacyPolicyAgreed"), false);
    // Run directly and not through recheckToTheEnd, which would wait for a flag that stays set
    // until the consent below is answered.
    runTask(recheck->recheckHosts({.silent = true}));
    const QString consent = text(QStringLiteral("privacy_policy_title"));
    ASSERT_TRUE(waitUntil([&] { return titleOf(topDialog()) == consent; }, 20s));
    EXPECT_EQ(root().dialogs.dialogs().size(), 1) << "no loading or success dialog in a silent re-check";
    EXPECT_TRUE(root().hosts.discoveryRunning()) << "the re-check ends with the consent";
    ASSERT_TRUE(root().dialogs.answer(text(QStringLiteral("privacy_policy_agree"))));
    EXPECT_TRUE(waitUntil([this] { return !root().hosts.discoveryRunning(); }));
    EXPECT_TRUE(root().prefs.value(QStringLiteral("privacyPolicyAgreed")).toBool());
}

} // namespace
} // namespace vesk::test
