/*
 * Covers how the plugin loses, replaces and regains its helper. Calls such as set_token, set_hive
 * and on leave state in the plugin; when the connection is interrupted, an access goes out first
 * and, if it succeeds and the tunnel should be on, the stored state is replayed, ending with
 * iosOn. A helper that stays away past the retry window is given up, and the next call then
 * connects afresh without a replay. Most tests clear the helper's records just before the event of
 * interest and compare the exact list of operations afterwards.
 */
#include "helperbridgefixture.h"

#include <QElapsedTimer>

using namespace vesk;
using namespace vesk::test;
using Behaviour = sim::SimHelper::Behaviour;

namespace {
// The helper goes away with its connections, as when its process is killed.
void kill(sim::SimHelper &helper) { helper.close(); }
} // namespace

// The replay follows a fixed order whatever order the calls had. Only setRule depends on the case:
// it is left out when no rules were set. setForce is sent even if routing was never chosen, with
// its default.
TEST_F(HelperBridgeTest, RestartedHelperGetsTheStoredStateReplayed) {
    const QString dylib = coreLibraryPath();
    struct Case {
        const char *name;
        bool withRules;
        bool withState;
        QStringList expectedOps;
    } cases[] = {
        {"everything", true, true, {"access", "tunnelInit", "setToken", "setHive", "setForce", "setRule", "iosOn"}},
        {"no rules", false, true, {"access", "tunnelInit", "setToken", "setHive", "setForce", "iosOn"}},
        {"no routing", false, false, {"access", "tunnelInit", "setToken", "setHive", "setForce", "iosOn"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        helper = std::make_unique<sim::SimHelper>(coreLibraryPath());
        startHelper();
        makePlugin();
        EXPECT_TRUE(call("init", {{"app", "vesk"}, {"device_name", "n"}}).isValue());
        EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
        EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
        if (c.withState) {
            EXPECT_TRUE(call("set_force_routing", {{"state", "off"}}).isValue());
        }
        if (c.withRules) {
            EXPECT_TRUE(call("set_rules", {{"rules", "r1"}}).isValue());
        }
        EXPECT_TRUE(call("on", {{"tlsMode", "3"}}).isValue());

        kill(*helper);
        // Spans several 40 ms retries, so the connection fails a few times before the helper is
        // back, yet stays well inside the 8 s window.
        QTest::qWait(200); // the helper stays away for a while
        // Cleared before listening again, so the records hold the replay alone.
        helper->clearRecords();
        startHelper();
        ASSERT_TRUE(waitForOps(c.expectedOps.size()));
        QTest::qWait(100); // nothing more follows
        EXPECT_EQ(helper->ops(), c.expectedOps);
        const auto records = helper->records();
        for (const auto &r : records) EXPECT_EQ(r.args.value(0), dylib) << qPrintable(r.op);
        // init was given only the app and device name; the three values it lacked are sent as
        // empty strings, which keeps the positions of the arguments.
        EXPECT_EQ(records[1].args, (QStringList{dylib, "vesk", "n", "", "", ""}));
        EXPECT_EQ(records[2].args, (QStringList{dylib, "vesk", "42", kToken, "dev-1", "1.0.0"}));
        // The last argument is off in each case, even where setForce sends on: it does not follow
        // the routing state.
        EXPECT_EQ(records[3].args, (QStringList{dylib, "10.0.0.7", "443", "node7.example", "off"}));
        // Without a set_force_routing call the replay sends on.
        EXPECT_EQ(records[4].args, (QStringList{dylib, c.withState ? "off" : "on"}));
        EXPECT_EQ(records.last().args, (QStringList{dylib, "3"}));
        // Ends this plugin before the next round replaces the helper, or it would see that as
        // another loss and start retrying.
        plugin.reset();
    }
}

// Each case removes one condition for the replay: a tunnel that is on, a complete node, a granted
// access. With the tunnel already off at the loss, not even access is sent; in the other cases
// access goes out and the replay stops there.
TEST_F(HelperBridgeTest, NoReplayAfterOffOrWithoutNodeOrWhenAccessFails) {
    struct Case {
        const char *name;
        bool off;
        bool offWhileAway;
        bool withHive;
        bool accessOk;
        QStringList expectedOps;
    } cases[] = {
        {"after off", true, false, true, true, {}},
        // The access queued at the loss still goes out; the tunnel the user
        // turned off meanwhile is not started again.
        {"off while the helper is away", false, true, true, true, {"access"}},
        {"node incomplete", false, false, false, true, {"access"}},
        {"access refused", false, false, true, false, {"access"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        helper = std::make_unique<sim::SimHelper>(coreLibraryPath());
        startHelper();
        makePlugin();
        EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
        // The second set has no hive entry, so the node is incomplete although the call itself
        // succeeds.
        const StringArgs hive = c.withHive ? hiveArgs() : StringArgs{{"ip", "1.1.1.1"}, {"port", "1"}};
        EXPECT_TRUE(call("set_hive", hive).isValue());
        EXPECT_TRUE(call("on").isValue());
        if (c.off) {
            EXPECT_TRUE(call("off").isValue());
        }
        kill(*helper);
        helper->clearRecords();
        // Set before the helper listens again, so that the very first access after the reconnect
        // gets this result.
        helper->setAccessResult(c.accessOk, "e", "n");
        if (c.offWhileAway) {
            // The loss has to be noticed first; until then the plugin would still treat the old
            // connection as usable.
            ASSERT_TRUE(waitUntil([&] { return plugin->helperAway(); }));
            // The call reports an error because nothing can be sent, but it still records that the
            // tunnel is to be off, and that is what holds back the replay.
            EXPECT_EQ(callAtOnce("off").code, "xpc_connection_error");
            EXPECT_FALSE(plugin->vpnOn());
        }
        startHelper();
        if (!c.expectedOps.isEmpty()) {
            ASSERT_TRUE(waitForOps(c.expectedOps.size()));
        }
        // Nothing more is expected, so there is nothing to wait for; the pause gives an unwanted
        // replay time to show up.
        QTest::qWait(300);
        EXPECT_EQ(helper->ops(), c.expectedOps);
        EXPECT_FALSE(helper->tunnelUp());
        plugin.reset();
    }
}

TEST_F(HelperBridgeTest, DroppedConnectionIsAnInterruption) {
    startHelper();
    makePlugin();
    EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
    EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
    EXPECT_TRUE(call("on").isValue());
    // The helper drops the connection on this request but keeps listening, so the plugin can
    // reconnect at once.
    helper->script("getTunnelVersion", Behaviour::Drop);
    helper->clearRecords();
    const MethodResult version = call("get_tunnel_version"); // answered by its time-out
    EXPECT_TRUE(version.isValue());
    // The time-out is answered as a success without content, not as an error.
    EXPECT_FALSE(version.value.isValid());
    // Seven is the dropped request plus the six replayed operations; setRule is missing because no
    // rules were set.
    ASSERT_TRUE(waitForOps(7));
    QTest::qWait(100);
    EXPECT_EQ(helper->ops(), (QStringList{"getTunnelVersion", "access", "tunnelInit", "setToken", "setHive", "setForce", "iosOn"}));
}

TEST_F(HelperBridgeTest, NewerHelperIsInstalledThenReconnectedAndRestored) {
    // The second value is the one compared with the expected build, here 1. As 0.9 is lower, the
    // helper has to be replaced.
    helper->setVersion("0.9", "0.9");
    startHelper();
    // The installer replaces the helper: the old one is gone, the new one reports the expected build.
    installer->onInstalled = [this] { helper->setVersion("1.0.0", "1"); };
    makePlugin();
    EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
    EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
    EXPECT_TRUE(call("on").isValue());
    helper->clearRecords();
    // An access starts the version check, and its own answer does not wait for the outcome; the
    // replacement is followed through hasUpdate.
    EXPECT_TRUE(call("access").isValue());
    ASSERT_TRUE(waitUntil([&] { return plugin->hasUpdate() == std::optional<bool>(true); }));
    EXPECT_EQ(installer->installs, 1);
    // Nine is getVersion, access and exitHelper, then the six operations of the replay. The replay
    // happens by itself because the tunnel was on.
    ASSERT_TRUE(waitForOps(9));
    QTest::qWait(100);
    EXPECT_EQ(helper->ops(), (QStringList{"getVersion", "access", "exitHelper", "access", "tunnelInit", "setToken",
                                          "setHive", "setForce", "iosOn"}));
    EXPECT_TRUE(plugin->hasRemote());
    // Once replaced, no later access checks again.
    EXPECT_TRUE(call("access").isValue());
    // Time for a second check to show itself; the count must stay at one.
    QTest::qWait(50);
    EXPECT_EQ(helper->ops().count("getVersion"), 1);
}

TEST_F(HelperBridgeTest, OlderHelperWithTunnelOffReconnectsOnlyOnDemand) {
    // The first value is below the expected 1.0.0 and yet no update follows, so the build alone
    // decides.
    helper->setVersion("0.9", "2.9");
    startHelper();
    makePlugin(); // expects build 1: the helper reports 2.9, which is newer
    EXPECT_TRUE(call("access").isValue());
    EXPECT_TRUE(waitUntil([&] { return plugin->hasUpdate() == std::optional<bool>(false); }));

    auto env = environment();
    // Now the expected build 3.0 is above the reported 2.9, and the same helper counts as
    // outdated.
    env.xpc.bld = QStringLiteral("3.0");
    makePlugin(env);
    helper->clearRecords();
    EXPECT_TRUE(call("access").isValue());
    ASSERT_TRUE(waitUntil([&] { return plugin->hasUpdate() == std::optional<bool>(true); }));
    // exitHelper ended the connection. With the tunnel off there is nothing to restore, so none is
    // opened until a call needs it.
    EXPECT_FALSE(plugin->hasRemote());
    QTest::qWait(300); // past the reconnect delay: the tunnel is off, nothing happens
    EXPECT_EQ(helper->ops(), (QStringList{"getVersion", "access", "exitHelper"}));
    EXPECT_TRUE(call("off").isValue());
    // The fourth record is the iosOff of the call just made, which reconnected to send it; no
    // replay comes with it.
    ASSERT_TRUE(waitForOps(4));
    EXPECT_EQ(helper->ops().last(), "iosOff");
}

TEST_F(HelperBridgeTest, FailedInstallOfNewerHelperIsPrintedAndGivesNoResult) {
    helper->setVersion("0.9", "0.9");
    startHelper();
    installer->outcomes.push_back(XPCError::helperInstallation(installer_text::notAuthorized()));
    makePlugin();
    EXPECT_TRUE(call("access").isValue());
    // A failed install leaves hasUpdate empty, as it was before the check, so the printed line is
    // the only sign that the check is over.
    ASSERT_TRUE(waitUntil([&] { return printed.contains(XPCError::helperInstallation(installer_text::notAuthorized()).errorDescription()); }));
    EXPECT_FALSE(plugin->hasUpdate().has_value());
    // The old helper is told to exit only after a successful install, so here it stays connected
    // and usable.
    EXPECT_TRUE(plugin->hasRemote());
}

// Three ways to have no usable helper: nobody listens, the install fails, or the peer runs as the
// wrong user. All give the same error code, and the start of the message tells them apart. An
// install is tried only when the helper is not present; a silent but installed one is not
// installed again.
TEST_F(HelperBridgeTest, UnreachableOrUntrustedHelperGivesConnectionError) {
    struct Case {
        const char *name;
        bool listening;
        bool present;
        std::optional<XPCError> installOutcome;
        uint helperUid;
        bool allowUserPeer;
        QString messagePrefix;
        int installs;
    } cases[] = {
        {"no socket", false, true, std::nullopt, 0, true, "Helper connection error. ", 0},
        {"install dismissed", true, false, XPCError::helperInstallation(installer_text::notAuthorized()), 0, true,
         "Helper installation error. Unable to get a valid loading authorization reference to load Helper daemon", 1},
        {"peer not the helper's user", true, true, std::nullopt, ::getuid() + 4242, false,
         "Helper connection error. The helper does not run as the expected user", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        helper = std::make_unique<sim::SimHelper>(coreLibraryPath());
        if (c.listening) startHelper();
        installer = std::make_shared<FakeHelperInstaller>();
        installer->present = c.present;
        if (c.installOutcome) installer->outcomes.push_back(*c.installOutcome);
        auto env = environment();
        env.helperUid = c.helperUid;
        env.allowUserPeer = c.allowUserPeer;
        makePlugin(env);
        const MethodResult r = call("on");
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.code, "xpc_connection_error");
        EXPECT_TRUE(r.message.startsWith(c.messagePrefix)) << qPrintable(r.message);
        EXPECT_EQ(installer->installs, c.installs);
        EXPECT_FALSE(plugin->hasRemote());
        // Holds for the wrong user too: the socket accepts the connection, but no request may go
        // out before the peer's user is checked.
        EXPECT_TRUE(helper->records().isEmpty());
        plugin.reset();
    }
}

TEST_F(HelperBridgeTest, MissingHelperIsInstalledOnceForCallsThatWait) {
    startHelper();
    installer->present = false;
    makePlugin();
    auto first = std::make_shared<std::optional<MethodResult>>();
    auto second = std::make_shared<std::optional<MethodResult>>();
    // Neither call is waited for. The fake installer answers from a timer, so the second call
    // arrives while the install for the first is still pending and has to join it.
    plugin->handleMethodCall("set_token", tokenArgs(), std::make_shared<MethodReply>([first](MethodResult r) { *first = r; }));
    plugin->handleMethodCall("set_hive", hiveArgs(), std::make_shared<MethodReply>([second](MethodResult r) { *second = r; }));
    ASSERT_TRUE(waitUntil([&] { return first->has_value() && second->has_value(); }));
    EXPECT_EQ(installer->installs, 1);
    ASSERT_TRUE(waitForOps(2));
    // Calls that waited are sent in the order they were made.
    EXPECT_EQ(helper->ops(), (QStringList{"setToken", "setHive"}));
}

namespace {

// A helper that goes away and stays away: still installed, or removed with
// its file; the line that gives it up, and the installs the next call makes.
struct HelperAwayCase {
    const char *name;
    bool presentAfterKill;
    const char *line;
    // Counted over the whole case: the first connection needs no install, since the helper is
    // present then.
    int installs;
};
constexpr HelperAwayCase kHelperAwayCases[] = {
    {"installed", true, "Unable to connect to Helper although it is installed", 0},
    {"removed", false, "Helper is not installed", 1},
};

} // namespace

TEST_F(HelperBridgeTest, HelperThatStaysAwayInvalidatesAndNextCallReconnects) {
    for (const HelperAwayCase &c : kHelperAwayCases) {
        SCOPED_TRACE(c.name);
        startWithShortRetryWindow();
        EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
        EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
        EXPECT_TRUE(call("on").isValue());
        kill(*helper);
        // Changed within the 200 ms window, since the presence of the helper decides which line is
        // printed on giving up.
        installer->present = c.presentAfterKill;
        ASSERT_TRUE(waitUntil([&] { return printed.contains(QLatin1String(c.line)); }));
        EXPECT_FALSE(plugin->hasRemote());
        startHelper();
        helper->clearRecords();
        EXPECT_TRUE(call("off").isValue());
        ASSERT_TRUE(waitForOps(1));
        // After an invalidation only the call itself is sent. The replay belongs to interruptions,
        // so the stored token and node are not repeated.
        EXPECT_EQ(helper->ops(), QStringList{"iosOff"});
        EXPECT_EQ(installer->installs, c.installs);
        plugin.reset();
    }
}

TEST_F(HelperBridgeTest, LateVersionReplyStillInstallsTheNewerHelper) {
    helper->setVersion("0.5", "0.5");
    // The answer comes 500 ms after the check has timed out; it must still be used and not thrown
    // away as too late.
    helper->script("getVersion", Behaviour::Delay, 900); // after the 400 ms check time-out
    startHelper();
    makePlugin();
    EXPECT_TRUE(call("access").isValue());
    // The time-out gives no result first; the late, older answer then installs.
    EXPECT_TRUE(waitUntil([&] { return !plugin->hasUpdate().has_value(); }));
    // The time-out alone must not lead to an install, since the helper's build is still unknown.
    EXPECT_EQ(installer->installs, 0);
    ASSERT_TRUE(waitUntil([&] { return installer->installs == 1; }));
    EXPECT_TRUE(waitUntil([&] { return plugin->hasUpdate() == std::optional<bool>(true); }));
}

TEST_F(HelperBridgeTest, VersionCheckWithoutProxyGivesNoResult) {
    HelperClient client(environment());
    // Two layers: the outer one tells whether the callback ran, the inner one is its result, empty
    // when the check could not decide.
    std::optional<std::optional<bool>> result;
    client.checkHelperVersion(nullptr, [&](std::optional<bool> r) { result = r; });
    // There is no wait before this line, so the callback must run before checkHelperVersion
    // returns.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(printed, QStringList{"Helper not initialized"});
}

// While the helper is away, calls fail at once with the connection error and
// do not postpone giving up on it: pressed every few moments, the loss is
// still written within the retry window, and the helper started again (or
// installed again, when its file went with it) is used by the next call.
TEST_F(HelperBridgeTest, SteadyCallsWhileTheHelperIsAwayFailAtOnceAndDoNotPostponeItsLoss) {
    for (const HelperAwayCase &c : kHelperAwayCases) {
        SCOPED_TRACE(c.name);
        startWithShortRetryWindow();
        EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
        EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
        EXPECT_TRUE(call("on").isValue());
        kill(*helper);
        helper->clearRecords();
        installer->present = c.presentAfterKill;
        // Starts the calls only once the loss is known; an earlier one could still be sent on the
        // old connection.
        ASSERT_TRUE(waitUntil([&] { return plugin->helperAway(); }));

        int failedAtOnce = 0;
        QElapsedTimer pace;
        pace.start();
        ASSERT_TRUE(waitUntil([&] {
            // One call each 10 ms, against a retry interval of 40 ms. Calls stop once the helper
            // is no longer counted as away, because the next one would then open a new connection
            // instead of failing at once.
            if (plugin->helperAway() && pace.elapsed() >= 10) {
                const MethodResult r = callAtOnce("on");
                EXPECT_TRUE(r.isError());
                EXPECT_EQ(r.code, "xpc_connection_error");
                EXPECT_TRUE(r.message.startsWith("Helper connection error. ")) << qPrintable(r.message);
                ++failedAtOnce;
                pace.restart();
            }
            return printed.contains(QLatin1String(c.line));
        }));
        // Makes sure the loop made at least one call; otherwise the checks inside it would have
        // proved nothing.
        EXPECT_GT(failedAtOnce, 0);
        EXPECT_FALSE(plugin->hasRemote());
        EXPECT_TRUE(helper->records().isEmpty()); // nothing was queued for a helper that never came back

        startHelper();
        EXPECT_TRUE(call("on").isValue());
        ASSERT_TRUE(waitForOps(1));
        // A single iosOn: the failed attempts were not kept for later, and the new connection
        // brings no replay.
        EXPECT_EQ(helper->ops(), QStringList{"iosOn"});
        EXPECT_TRUE(helper->tunnelUp());
        // The failed calls must not have started installs; only the call after the loss may, and
        // only if the helper was removed.
        EXPECT_EQ(installer->installs, c.installs);
        plugin.reset();
    }
}
