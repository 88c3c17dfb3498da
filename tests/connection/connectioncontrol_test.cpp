/*
 * Presses the home screen's buttons over a fake tunnel channel and checks which commands, events,
 * dialogs and pages follow. A connect press first polls the status, then looks at plan, data and
 * node, and only then sends the tunnel its commands, "on" last; a press while that is under way
 * cancels it. The fixture holds the shared state: account values and dialog answers are set before
 * a press, and what was recorded is read afterwards. Those records pile up across presses, so a
 * test that presses again clears them first. The last tests cover the connected tick and the
 * return to the foreground.
 */
#include "hometestsupport.h"

#include <QGuiApplication>

using namespace vesk;
using namespace vesk::test;
using Answer = FakeChannelHandler::Answer;

namespace {
// Turns keys into the current language's texts, since the dialogs are recorded by the title they
// show.
QStringList texts(const LocalisationController &l10n, const QStringList &keys) {
    QStringList out;
    for (const QString &k : keys) out << l10n.translate(k);
    return out;
}

// Leaves out the status queries and log output, which can come between the commands at any moment
// and would make a comparison of the exact order depend on timing.
QStringList tunnelCommands(const FakeChannelHandler &channel) {
    QStringList out;
    for (const QString &m : channel.methods())
        if (m != QLatin1String("get_status") && m != QLatin1String("print")) out << m;
    return out;
}
} // namespace

TEST_F(HomeTest, ConnectAsSignedInUserPollsWithTheNodeThenSendsTheCommandsInOrder) {
    makeHome();
    EXPECT_EQ(home->statusKey(), "disconnected");
    QStringList seen;
    QObject::connect(home.get(), &HomeState::changed, [&] {
        // The signal can fire without a new status, so repeats are dropped and the list holds only
        // the transitions.
        if (seen.isEmpty() || seen.last() != home->statusKey()) seen << home->statusKey();
    });
    pressAndWait();
    EXPECT_EQ(polls, QStringList{"Node 1|free"});
    // (A started tunnel sends its routing once more.)
    EXPECT_EQ(tunnelCommands(*channel).mid(0, 4), (QStringList{"set_token", "set_hive", "set_force_routing", "on"}));
    EXPECT_EQ(events(), (QStringList{"connection_click on", "connection_on"}));
    EXPECT_EQ(home->statusKey(), "connected");
    EXPECT_EQ(seen.first(), "connecting");
    EXPECT_EQ(seen.last(), "connected");
    EXPECT_EQ(home->dashCount(), 30);
    EXPECT_FALSE(home->spinning());
    EXPECT_TRUE(home->refreshTimerActive());
    EXPECT_TRUE(dialogs.isEmpty());

    // A second press disconnects.
    channel->clear();
    clearEvents();
    pressAndWait();
    EXPECT_EQ(tunnelCommands(*channel), QStringList{"off"});
    EXPECT_EQ(events(), (QStringList{"connection_click off", "connection_off"}));
    EXPECT_EQ(home->statusKey(), "disconnected");
    EXPECT_FALSE(home->refreshTimerActive());
}

TEST_F(HomeTest, RequestsThatCannotStartStopBeforeAnyTunnelCommand) {
    struct Case {
        const char *name;
        qint64 secondsLeft;
        qint64 bytesLeft;
        bool noNode;
        bool hostChosen;
        QStringList events;
        QStringList dialogs;
        bool commandsSent;
    };
    // The LL suffix is needed: 10 << 30 is 10,737,418,240, which does not fit a 32-bit int.
    const Case cases[] = {
        {"plan time over", 0, 10LL << 30, false, true, {"connection_click on", "connection_cancel plan expired"}, {"plan_expired_title"}, false},
        {"no data left", 3600, 0, false, true, {"connection_click on", "connection_cancel plan expired"}, {"plan_expired_title"}, false},
        {"no node", 3600, 10LL << 30, true, true, {"connection_click on", "connection_cancel invalid node"}, {"no_location_title"}, false},
        {"plan over without a host goes on", 0, 10LL << 30, false, false, {"connection_click on", "connection_on"}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->clear();
        clearEvents();
        dialogs.clear();
        polls.clear();
        // A case that connected leaves its tunnel running, and the next press would then
        // disconnect. Stopping it sends commands of its own, which is why the channel is cleared a
        // second time afterwards.
        if (service->tunneled()) runTask(service->stopTunnel());
        channel->clear();
        account.planSecondsLeft = c.secondsLeft;
        account.bytesLeft = c.bytesLeft;
        // The plan check depends on this: with 0 seconds left the request ends when a host is
        // chosen, but goes on to "on" when none is, as the last row shows.
        root().hosts.setHostChosen(c.hostChosen);
        // Both branches are needed, because the selection lasts from one case to the next and the
        // "no node" row removes it.
        if (c.noNode) root().nodes.setNodeSelection(std::nullopt);
        else selectNode();
        makeHome();
        pressAndWait();
        EXPECT_EQ(polls.size(), 1); // the status poll comes first in every case
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(dialogs, texts(root().l10n, c.dialogs));
        EXPECT_EQ(tunnelCommands(*channel).contains("on"), c.commandsSent);
        EXPECT_EQ(tunnelCommands(*channel).contains("set_token"), c.commandsSent);
        EXPECT_FALSE(home->requestBusy());
    }
}

TEST_F(HomeTest, TrueDialogResultsLeadToTheStoreAndTheNodeList) {
    // Dialogs are now answered with true, which is what turns a stopped request into a page being
    // opened.
    dialogResult = true;
    account.planSecondsLeft = 0;
    makeHome();
    pressAndWait();
    EXPECT_EQ(navigator.opened, QStringList{"store"});
    EXPECT_FALSE(navigator.options.first().query);
    navigator.opened.clear();
    navigator.options.clear();
    // The plan is checked before the node, so time must be left again for this press to get as far
    // as the missing node.
    account.planSecondsLeft = 3600;
    root().nodes.setNodeSelection(std::nullopt);
    pressAndWait();
    EXPECT_EQ(navigator.opened, QStringList{"nodes"}) << events().join(", ").toStdString();
    // The node list is opened with the kind of node wanted, "free", where the store above was
    // opened without a query.
    ASSERT_TRUE(navigator.options.first().query);
    EXPECT_EQ(navigator.options.first().query->value("type").toString(), "free");
}

TEST_F(HomeTest, CancelDuringASlowStartSendsOffOnceAndIgnoresASecondPress) {
    // The answer to "on" takes 300 ms, which leaves room to press again while the start is still
    // under way.
    channel->answer(QStringLiteral("on"), Answer::nothing(std::chrono::milliseconds(300)));
    makeHome();
    bool ended = false;
    QObject::connect(home.get(), &HomeState::requestEnded, [&] { ended = true; });
    home->onConnectButtonTap();
    // Waits until "on" has really gone out. A press before that would cancel ahead of the
    // commands, which the next test covers.
    ASSERT_TRUE(waitUntil([&] { return channel->methods().contains("on"); }));
    home->onConnectButtonTap(); // cancel
    EXPECT_EQ(home->statusKey(), "disconnecting");
    home->onConnectButtonTap(); // nothing more
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // The third press leaves no event. The slow start still completes after the cancel, so
    // "connection_on" comes late and is followed at once by "connection_off cancel".
    EXPECT_EQ(events(), (QStringList{"connection_click on", "connection_click cancel", "connection_cancel user action",
                                   "connection_on", "connection_off cancel"}));
    // The cancel's own stop and the request's stop after "on".
    EXPECT_EQ(channel->callsOf(QStringLiteral("off")).size(), 2);
    EXPECT_EQ(home->statusKey(), "disconnected");
    EXPECT_FALSE(service->tunneled());
}

TEST_F(HomeTest, CancelBeforeTheCommandsSendsOffOnlyOnce) {
    makeHome();
    // Runs between the poll and the first tunnel command, so this press cancels a request that has
    // started nothing yet. "on" is then never sent, and the cancel's own "off" is the only one.
    afterPoll = [this] { home->onConnectButtonTap(); };
    pressAndWait();
    EXPECT_EQ(channel->callsOf(QStringLiteral("off")).size(), 1);
    EXPECT_FALSE(channel->methods().contains("on"));
    EXPECT_EQ(events(), (QStringList{"connection_click on", "connection_click cancel", "connection_cancel user action"}));
}

TEST_F(HomeTest, FailedStartShowsTheConnectionFailedDialog) {
    channel->answer(QStringLiteral("on"), Answer::platformError(QStringLiteral("xpc_connection_error"), QStringLiteral("down")));
    makeHome();
    pressAndWait();
    // The dialog may open only after the request has ended, so it is waited for instead of read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !dialogs.isEmpty(); }));
    EXPECT_EQ(dialogs, texts(root().l10n, {"connection_failed_title"}));
    EXPECT_EQ(home->statusKey(), "disconnected");
}

TEST_F(HomeTest, ConnectWithoutAHostRechecksAndOffersTopSitesFromTheMenu) {
    struct Case {
        const char *name;
        std::optional<bool> showOnConnect; // the user's switch; none: never set
        bool opened;
    };
    const Case cases[] = {
        {"switch never set", std::nullopt, true},
        {"switch on", true, true},
        {"switch off", false, false},
    };
    answerDialogs = false; // the sites dialog stays open to be seen
    topSitesInMenu = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const int id : root().dialogs.openIds()) root().dialogs.close(id);
        // Closing a dialog is not enough: the holder lets go of it a little later, and until then
        // the next case could still see the old one as current.
        ASSERT_TRUE(waitUntil([&] { return root().sitesDialog.current() == nullptr; }));
        if (service->tunneled()) runTask(service->stopTunnel());
        root().hosts.setHostChosen(false);
        rechecks = 0;
        // The preference outlasts a case, so "never set" has to be restored by removing the key.
        // Storing true would test another row.
        if (c.showOnConnect) prefs().setValue(QStringLiteral("showSitesOnConnect"), *c.showOnConnect);
        else prefs().remove(QStringLiteral("showSitesOnConnect"));
        makeHome();
        pressAndWait();
        EXPECT_EQ(rechecks, 1);
        int sitesDialogs = 0;
        // Told apart by its content file, so that other dialogs open at the same time are not
        // counted.
        for (const QVariant &d : root().dialogs.dialogs())
            sitesDialogs += d.toMap().value(QStringLiteral("contentSource")).toString().endsWith(QLatin1String("TopSitesDialogContent.qml"));
        EXPECT_EQ(sitesDialogs, c.opened ? 1 : 0);
        EXPECT_EQ(root().sitesDialog.current() != nullptr, c.opened);
    }
}

TEST_F(HomeTest, TheButtonsSendUsersWithoutAnAccountToTheOfferOrThePrompts) {
    struct Case {
        const char *name;
        bool loginButton; // else the connect button
        bool hasUser;
        qint64 seconds;
        qint64 bytesLeft;
        const char *dialog; // "offer": the guest offer; else the title's key
    };
    // Time is looked at before data: a guest without time gets the offer even with 1 GiB left,
    // while a guest with time but no data is asked for an account.
    const Case cases[] = {
        {"connect without a user", false, false, 0, 0, "offer"},
        {"connect as a guest without time", false, true, 0, 1LL << 30, "offer"},
        {"connect as a guest with time but no data", false, true, 3600, 0, "account_required_title"},
        {"login without a user", true, false, 0, 0, "offer"},
        {"login as a guest with time", true, true, 3600, 1LL << 30, "guest_status_title"},
    };
    root().config.apply(QVariantMap{{"const", QVariantMap{{"kv", QVariantMap{{"guest_mode_status", "on"}}}}}});
    answerDialogs = false; // the offer and the prompts stay open until the test dismisses them
    DialogService &shown = root().dialogs;
    // Exactly one dialog must be open, so a second prompt on top of the expected one fails the
    // test. The offer is known by its content file, the others by their translated title.
    const auto topShows = [&](const QString &dialog) {
        if (shown.dialogs().size() != 1) return false;
        const QVariantMap top = shown.dialogs().first().toMap();
        return dialog == QLatin1String("offer") ? top.value("contentSource").toString().endsWith(QLatin1String("GuestOfferContent.qml"))
                                                : top.value("title").toString() == root().l10n.translate(dialog);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Not signed in but with a user is what makes a guest here; without a user there is no
        // account at all.
        account.signedIn = false;
        account.hasUser = c.hasUser;
        account.planSecondsLeft = c.seconds;
        account.bytesLeft = c.bytesLeft;
        makeHome();
        if (c.loginButton) home->loginPressed();
        else home->onConnectButtonTap();
        ASSERT_TRUE(waitUntil([&] { return topShows(QString::fromLatin1(c.dialog)); }));
        EXPECT_FALSE(home->requestBusy());
        EXPECT_TRUE(navigator.opened.isEmpty());
        // The answer false is a refusal, so no page may be opened after it.
        shown.dismissRequested(shown.dialogs().first().toMap().value("id").toInt(), false);
        ASSERT_TRUE(waitUntil([&] { return shown.dialogs().isEmpty(); }));
        EXPECT_TRUE(navigator.opened.isEmpty());
    }
}

TEST_F(HomeTest, TheConnectedTickPollsAtMostEveryFiveMinutesAndRefreshesTheTunnel) {
    makeHome();
    pressAndWait();
    channel->clear();
    // Two polls show that the tick repeats. The recorded 300 is the interval in seconds asked for,
    // so the test need not wait five minutes.
    ASSERT_TRUE(waitUntil([&] { return quietPolls.size() >= 2; }));
    EXPECT_EQ(quietPolls.first(), 300);
    EXPECT_TRUE(channel->methods().contains("get_status"));
}

// The home screen hears the application's own returns to the foreground,
// and only those.
TEST_F(HomeTest, TheApplicationsReturnToTheForegroundReachesTheHomeScreen) {
    makeHome();
    clearEvents();
    // Leaves the foreground first, so that the active state that follows is a return. Exactly one
    // "app_open" shows that the step to inactive was not reported as one.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return events().contains(QStringLiteral("app_open")); }));
    EXPECT_EQ(events().count(QStringLiteral("app_open")), 1);
}

TEST_F(HomeTest, ReturnToTheForegroundStopsAnExpiredTunnelAndPollsSooner) {
    makeHome();
    pressAndWait();
    channel->clear();
    clearEvents();
    // The plan runs out while the tunnel is up, so the return has to notice it without a press.
    account.planSecondsLeft = 0;
    runTask(home->onHomeResumed(Qt::ApplicationActive));
    EXPECT_EQ(events(), QStringList{"app_open"});
    // With the plan over, a poll is due after 15 seconds instead of 300, so a renewal is noticed
    // sooner.
    EXPECT_EQ(quietPolls, QList<int>{15});
    ASSERT_TRUE(waitUntil([&] { return channel->methods().contains("off"); }));

    quietPolls.clear();
    account.planSecondsLeft = 3600;
    runTask(home->onHomeResumed(Qt::ApplicationActive));
    EXPECT_EQ(quietPolls, QList<int>{300});
    // Going inactive adds no poll: the list still holds the single 300 from the return before it.
    runTask(home->onHomeResumed(Qt::ApplicationInactive));
    EXPECT_EQ(quietPolls, QList<int>{300});
    // Each return to the foreground writes the launch time, refreshes the
    // configuration and checks the hosts.
    EXPECT_FALSE(prefs().value(QStringLiteral("appLaunchTime")).toString().isEmpty());
    // Three calls were made but only two were returns to the foreground, hence 2 for both counts.
    EXPECT_EQ(configRefreshes, 2);
    EXPECT_EQ(hostChecks, 2);
}
