/*
 * Checks the tunnel service through the calls it sends over the fake VPN channel and the state it
 * keeps afterwards. A test scripts the runner's answers by method, runs a service task to its end,
 * then compares the recorded methods and arguments in order. The channel outlives the services
 * made in one test, so its record is cleared between cases. Many scenarios run with and without
 * the simulated core library, since that decides which calls are sent and how traffic is routed.
 */
#include "tunneltestsupport.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/preferences.h"

using namespace vesk;
using namespace vesk::test;
using Answer = FakeChannelHandler::Answer;

namespace {
// The id is derived from the host, so nodes with different hosts also differ by id.
ServerNode node(const char *ip, const char *port, const char *host, bool ipv6 = false) {
    ServerNode n;
    n.id = QStringLiteral("n-") + QString::fromLatin1(host);
    n.ip = QString::fromLatin1(ip);
    n.port = QString::fromLatin1(port);
    n.host = QString::fromLatin1(host);
    n.ipv6Enabled = ipv6;
    return n;
}

// The calls of one method, from the first call of another on.
QList<FakeChannelHandler::Call> callsFrom(const QList<FakeChannelHandler::Call> &calls, const QString &first) {
    QList<FakeChannelHandler::Call> out;
    bool on = false;
    for (const auto &c : calls) {
        // Once set, the flag stays set: the matching call and everything after it are kept,
        // whatever their method. Without a match the result is empty.
        on = on || c.method == first;
        if (on) out << c;
    }
    return out;
}
} // namespace

TEST_F(TunnelTest, StartUpSendsAccessInitPropertiesAndStatusInOrder) {
    struct Case {
        const char *name;
        bool withCore;
        bool consent;
        QStringList expected;
    };
    // "access" goes out when the core library is there or the user has consented, so only the
    // first case lacks it. Properties are asked over the channel only without the core library,
    // once for the security version and once for the sign.
    const Case cases[] = {
        {"no core, no consent", false, false, {"init", "tunnel_property", "tunnel_property", "get_status"}},
        {"no core, consent", false, true, {"access", "init", "tunnel_property", "tunnel_property", "get_status"}},
        {"core, no consent", true, false, {"access", "init", "get_status"}},
        {"core, consent", true, true, {"access", "init", "get_status"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->clear();
        prefs().setValue(QStringLiteral("privacyPolicyAgreed"), c.consent);
        // makeService() destroys the previous service first, so a reference from an earlier round
        // must not be used after this.
        TunnelService &tunnel = makeService(c.withCore);
        runTask(loadTunnelCore(tunnel, prefs(), *tasks));
        // The closing "get_status" of each expected list comes from this call; with the core
        // library, loading alone ends at "init".
        runTask(tunnel.refreshTunnelState(false, tunnel.tunneled(), true));
        EXPECT_EQ(channel->methods(), c.expected);
        EXPECT_TRUE(tunnel.isReady());
        EXPECT_FALSE(tunnel.tunneled());
        EXPECT_EQ(tunnel.connectionState(), 0);

        const auto init = channel->callsOf(QStringLiteral("init"));
        ASSERT_EQ(init.size(), 1);
        // describe() flattens both sides into text such as app=vesk,device_brand=apple, which
        // keeps a mismatch readable. The fixture's "Dev's MacBook" and "14.2.1 Beta" have to
        // arrive in lower case.
        EXPECT_EQ(describe(init[0].args), describe(args({{"app", "vesk"}, {"device_name", "dev's macbook"}, {"device_brand", "apple"},
                                                         {"device_model", "macbookpro18,1"}, {"device_os_version", "14.2.1 beta"}})));
        for (const auto &p : channel->callsOf(QStringLiteral("tunnel_property")))
            EXPECT_TRUE(p.args.keys() == QStringList{QStringLiteral("key")});
        // Unanswered properties stay empty; the core library answers them.
        EXPECT_EQ(tunnel.securityVersion().isEmpty(), !c.withCore);
        // The condition never holds, so this is a plain 10 ms pause in which background work can
        // finish before the next case clears the record and replaces the service.
        waitUntil([] { return false; }, std::chrono::milliseconds(10));
    }
}

TEST_F(TunnelTest, ConnectSendsTokenEndpointRoutingRulesAndStart) {
    struct Case {
        const char *name;
        bool withCore;
        QList<std::pair<QString, StringArgs>> expected;
    };
    // The app name keeps its capital here, unlike in "init". The user below has no name, so "uid"
    // carries the user's uid, u42.
    const StringArgs token = args({{"app", "Vesk"}, {"token", "tok-123"}, {"uid", "u42"}, {"device", "dev-id-1"}, {"version", "1.0.0"}});
    const StringArgs hive = args({{"ip", "10.1.2.3"}, {"port", "443"}, {"hive", "n1.example"}, {"ipv6Enable", "on"}});
    const StringArgs split = args({{"state", "off"}});
    const StringArgs global = args({{"state", "on"}});
    const StringArgs rules = args({{"rules", "a.example|b.example"}});
    const StringArgs options = args({{"tlsMode", "0"}, {"dnsMode", "hide"}});
    // Routing goes out twice, once when asked for and once more after the status answer. Split
    // routing sends its rules along each time; global routing has none to send.
    const Case cases[] = {
        {"no core: split routing, status asked",
         false,
         {{"set_token", token}, {"set_hive", hive}, {"set_force_routing", split}, {"set_rules", rules}, {"on", options},
          {"get_status", {}}, {"set_force_routing", split}, {"set_rules", rules}}},
        // The helper is asked for the tunnel's state with the core library too.
        {"core: global routing forced, status asked",
         true,
         {{"set_token", token}, {"set_hive", hive}, {"set_force_routing", global}, {"on", options}, {"get_status", {}},
          {"set_force_routing", global}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->clear();
        // Both cases begin with global mode off, so the true found after the core case was written
        // by the service itself.
        prefs().setValue(QStringLiteral("globalMode"), false);
        config.values = {{QStringLiteral("split_tunnel_rules"), QStringLiteral("a.example|b.example")}};
        root().user.set(tunnelUser(QStringLiteral("tok-123"), QString(), QStringLiteral("u42")));
        // Nothing calls loadTunnelCore() here: the two cases differ only in the library path
        // handed to the service.
        TunnelService &tunnel = makeService(c.withCore);
        tunnel.setSelectedNode(node("10.1.2.3", "443", "n1.example", true));

        runTask(tunnel.sendCredentials());
        runTask(tunnel.sendServerEndpoint());
        runTask(tunnel.sendForceRouting());
        EXPECT_TRUE(runTask(tunnel.startTunnel()));

        const auto calls = channel->calls();
        // Stops on a different length, since the loop below uses one index for both lists.
        ASSERT_EQ(calls.size(), c.expected.size()) << channel->methods().join(QLatin1Char(' ')).toStdString();
        for (int i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls[i].method, c.expected[i].first);
            EXPECT_EQ(describe(calls[i].args), describe(c.expected[i].second));
        }
        EXPECT_TRUE(tunnel.isTunnelConnected());
        EXPECT_EQ(tunnel.currentGlobalMode(), c.withCore);
        EXPECT_EQ(prefs().value(QStringLiteral("globalMode")).toBool(), c.withCore);
        // The analytics defaults follow the tunnel: "tunneled" as a bool, "connected" as the
        // number 1 or 0. Both must be set by the time the start has finished.
        const QVariantMap defaults = analytics().defaultEventParameters();
        EXPECT_EQ(defaults.value(QStringLiteral("tunneled")), QVariant(true));
        EXPECT_EQ(defaults.value(QStringLiteral("connected")), QVariant(qint64(1)));

        // A second start without a stop carries no options; after a stop they go again.
        channel->clear();
        runTask(tunnel.startTunnel());
        EXPECT_TRUE(channel->callsOf(QStringLiteral("on")).value(0).args.isEmpty());
        runTask(tunnel.stopTunnel());
        EXPECT_FALSE(tunnel.tunneled());
        EXPECT_EQ(tunnel.connectionState(), 0);
        EXPECT_EQ(analytics().defaultEventParameters().value(QStringLiteral("connected")), QVariant(qint64(0)));
        EXPECT_EQ(analytics().defaultEventParameters().value(QStringLiteral("tunneled")), QVariant(false));
        // Cuts away the second start, leaving the stop alone: "off", then a single status
        // question, because the first answer already says down.
        QStringList stop = channel->methods().mid(channel->methods().indexOf(QStringLiteral("off")));
        EXPECT_EQ(stop, (QStringList{"off", "get_status"}));
        channel->clear();
        runTask(tunnel.startTunnel());
        EXPECT_EQ(describe(channel->callsOf(QStringLiteral("on")).value(0).args), describe(options));
    }
}

TEST_F(TunnelTest, StatusPollsEndOnStateOrAfterThirtyRounds) {
    struct Case {
        const char *name;
        QList<Answer> statusAnswers; // then false for ever
        bool connected;
        // Counts the first question too: down, down, up makes 3, and a tunnel that never comes up
        // makes 1 + 30 = 31.
        int statusCallsAfterOn;
    };
    const Case cases[] = {
        {"up on the third answer", {Answer::value(false), Answer::value(false), Answer::value(true)}, true, 3},
        {"never up", {}, false, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->clear();
        channel->answer(QStringLiteral("get_status"), Answer::value(false));
        // Queued answers are used up before the standing one set above, so an empty queue means
        // down at every question.
        channel->answerInTurn(QStringLiteral("get_status"), c.statusAnswers);
        TunnelService &tunnel = makeService(false);
        EXPECT_EQ(runTask(tunnel.startTunnel()), c.connected);
        EXPECT_EQ(tunnel.isTunnelConnected(), c.connected);

        const QStringList methods = channel->methods();
        // Counts only the unbroken run of questions right after "on". In the failing case "off"
        // ends that run, so the questions of the stop that follows are left out.
        const QStringList afterOn = methods.mid(methods.indexOf(QStringLiteral("on")) + 1);
        int polls = 0;
        while (polls < afterOn.size() && afterOn[polls] == QLatin1String("get_status")) ++polls;
        EXPECT_EQ(polls, c.statusCallsAfterOn);
        // A start that never came up is stopped again.
        EXPECT_EQ(methods.contains(QStringLiteral("off")), !c.connected);
    }

    // A stop polls while the runner still reports the tunnel up, at most 30 more times.
    channel->clear();
    channel->answer(QStringLiteral("get_status"), Answer::value(true));
    TunnelService &tunnel = makeService(false);
    ASSERT_TRUE(runTask(tunnel.startTunnel()));
    // Only the record is emptied; the standing "up" answer remains, so the stop below never sees
    // the tunnel go down.
    channel->clear();
    runTask(tunnel.stopTunnel());
    // One question and 30 more rounds, then the stop gives up waiting. The service goes by the
    // runner's last answer and not by its own "off", so it still counts as tunneled.
    EXPECT_EQ(channel->callsOf(QStringLiteral("get_status")).size(), 31);
    EXPECT_TRUE(tunnel.tunneled());
}

// A helper that acknowledges the start but reports the tunnel down: the start
// fails and is stopped again, with the core library as without it.
TEST_F(TunnelTest, TunnelReportedDownAfterAnAcknowledgedStartIsAFailedStart) {
    for (bool withCore : {false, true}) {
        SCOPED_TRACE(withCore ? "core" : "no core");
        channel->clear();
        channel->answer(QStringLiteral("get_status"), Answer::value(false));
        TunnelService &tunnel = makeService(withCore);
        EXPECT_FALSE(runTask(tunnel.startTunnel()));
        EXPECT_FALSE(tunnel.tunneled());
        EXPECT_FALSE(tunnel.isTunnelConnected());
        // The start uses up its 31 questions and sends "off". The stop's first answer is already
        // down, so it asks once: 32 in all.
        EXPECT_EQ(channel->callsOf(QStringLiteral("get_status")).size(), 31 + 1); // the start's polls, then the stop's
        EXPECT_TRUE(channel->methods().contains(QStringLiteral("off")));
    }
}

TEST_F(TunnelTest, StatusQuestionFailuresFallBackToTheExpectedState) {
    struct Case {
        const char *name;
        Answer status;
        // An empty optional means that the caller expects nothing in particular.
        std::optional<bool> expected;
        bool tunneledAfter; // starting from tunneled = true
    };
    // A bool from the runner decides. An error, an answer of another type or no answer at all
    // falls back to the expected state, and without one the state stays as it was, here true.
    const Case cases[] = {
        {"not implemented, expected down", Answer::notImplemented(), false, false},
        {"not implemented, no expectation", Answer::notImplemented(), std::nullopt, true},
        {"platform error, expected down", Answer::platformError("xpc_connection_error", "gone"), false, false},
        {"not a bool, expected down", Answer::value(QStringLiteral("yes")), false, false},
        {"nothing, expected up", Answer::nothing(), true, true},
        {"nothing, expected down", Answer::nothing(), false, false},
        {"nothing, no expectation", Answer::nothing(), std::nullopt, true},
        {"answer wins over expectation", Answer::value(true), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->clear();
        TunnelService &tunnel = makeService(false);
        // Starting from true makes the outcomes distinguishable: a false can only come from the
        // expectation, and a true without expectation shows that nothing was changed.
        tunnel.setTunneled(true);
        channel->answer(QStringLiteral("get_status"), c.status);
        runTask(tunnel.refreshTunnelState(false, c.expected));
        EXPECT_EQ(tunnel.tunneled(), c.tunneledAfter);
        // The status question is never echoed back to the runner.
        EXPECT_TRUE(channel->callsOf(QStringLiteral("print")).isEmpty());
    }

    // Properties the runner does not implement give none without a word.
    channel->clear();
    TunnelService &tunnel = makeService(false);
    // The result is an optional, so false means no value. A method the runner does not implement
    // counts as having no answer, hence no "print" echo, unlike a platform error on "on".
    EXPECT_FALSE(runTask(getTunnelProperty(tunnel, QString::fromLatin1(kSignPropertyId))));
    EXPECT_TRUE(channel->callsOf(QStringLiteral("print")).isEmpty());
}

TEST_F(TunnelTest, PlatformErrorOnStartIsAFailedConnection) {
    for (bool withCore : {false, true}) {
        SCOPED_TRACE(withCore ? "core" : "no core");
        channel->clear();
        // "on" itself is refused here, so the start has no acknowledgement at all, in contrast to
        // a start that is acknowledged but never comes up.
        channel->answer(QStringLiteral("on"), Answer::platformError(QStringLiteral("xpc_connection_error"),
                                                                    QStringLiteral("Couldn't communicate with a helper application.")));
        TunnelService &tunnel = makeService(withCore);
        int notified = 0;
        QObject::connect(&tunnel, &TunnelService::stateChanged, [&] { ++notified; });

        EXPECT_FALSE(runTask(tunnel.startTunnel()));
        EXPECT_FALSE(tunnel.tunneled());
        EXPECT_FALSE(tunnel.isTunnelConnected());
        // At least one change has to be announced; how many is left open.
        EXPECT_GT(notified, 0);
        // The echo may arrive after the start has returned, so wait for it before taking the first
        // entry below. Its text is built as method, error code, message, joined by colons.
        ASSERT_TRUE(waitUntil([&] { return !channel->callsOf(QStringLiteral("print")).isEmpty(); }));
        EXPECT_EQ(channel->callsOf(QStringLiteral("print"))[0].args.value(QStringLiteral("message")),
                  QStringLiteral("on: xpc_connection_error: Couldn't communicate with a helper application."));
        // The half-started tunnel is turned off again, and the next start carries the options.
        EXPECT_TRUE(channel->methods().contains(QStringLiteral("off")));
        // Had the flag stayed set, the next "on" would go out with empty arguments, as a second
        // start without a stop does.
        EXPECT_FALSE(tunnel.startOptionsSent());
        EXPECT_FALSE(analytics().defaultEventParameters().value(QStringLiteral("tunneled")).toBool());
    }
}

TEST_F(TunnelTest, NodeChangeStopsAndWaitsBeforeSendingTheEndpoint) {
    TunnelService &tunnel = makeService(false);
    tunnel.setSelectedNode(node("10.0.0.1", "443", "old.example"));
    // The tunnel has to be up first, otherwise the node change would have nothing to stop.
    ASSERT_TRUE(runTask(tunnel.startTunnel()));

    channel->clear();
    // The answer to "off" is held back for 30 ms. A service that did not wait for it would send
    // "set_hive" in that gap, and the order checked below would be reversed.
    channel->answer(QStringLiteral("off"), Answer::nothing(std::chrono::milliseconds(30)));
    tunnel.setSelectedNode(node("10.0.0.2", "8443", "new.example", true));
    runTask(tunnel.sendServerEndpoint(node("", "9000", "probe.example")));

    // Unlike the list of calls, the events also record when an answer was given, which is what the
    // order depends on.
    const QStringList events = channel->events();
    const qsizetype offAnswered = events.indexOf(QStringLiteral("answer:off"));
    const qsizetype hiveSent = events.indexOf(QStringLiteral("call:set_hive"));
    // A missing answer has index -1, which would be smaller than any position and let the next
    // check pass.
    ASSERT_GE(offAnswered, 0);
    EXPECT_LT(offAnswered, hiveSent) << events.join(QLatin1Char(' ')).toStdString();

    // The given node first (its empty address stays empty), then the selected node.
    const auto hives = channel->callsOf(QStringLiteral("set_hive"));
    ASSERT_EQ(hives.size(), 2);
    EXPECT_EQ(describe(hives[0].args), describe(args({{"ip", ""}, {"port", "9000"}, {"hive", "probe.example"}, {"ipv6Enable", "off"}})));
    EXPECT_EQ(describe(hives[1].args), describe(args({{"ip", "10.0.0.2"}, {"port", "8443"}, {"hive", "new.example"}, {"ipv6Enable", "on"}})));
    // The resend uses what was sent last, so the selected node must win over the given one.
    EXPECT_EQ(describe(tunnel.lastHiveArgs()), describe(hives[1].args));

    // The tunnel comes back on the new node, with fresh start options.
    const auto restart = callsFrom(channel->calls(), QStringLiteral("set_hive"));
    const auto on = channel->callsOf(QStringLiteral("on"));
    // The record was cleared after the first start, so this single "on" is the restart. Its
    // options show that the stop in between made the service forget having sent them.
    ASSERT_EQ(on.size(), 1);
    EXPECT_TRUE(on[0].args.contains(QStringLiteral("tlsMode")));
    EXPECT_TRUE(std::any_of(restart.begin(), restart.end(), [](const auto &c) { return c.method == QLatin1String("on"); }));
    EXPECT_TRUE(tunnel.isTunnelConnected());
}

TEST_F(TunnelTest, TokenGoesOnlyIntoSetTokenAndArgumentsAreNeverEchoed) {
    const QString secret = QStringLiteral("tok-secret-9f8e7d");
    // This user has a name, so "uid" is sent as alice and not as u42.
    root().user.set(tunnelUser(secret, QStringLiteral("alice"), QStringLiteral("u42")));
    config.values = {{QStringLiteral("tls_mode"), QStringLiteral("2")}};

    // Runs a whole session: every command once, then the endpoint again while the tunnel is up,
    // then the stop. The pause at the end lets late "print" echoes reach the record before it is
    // read.
    auto connectAndStop = [&](TunnelService &tunnel) {
        tunnel.setSelectedNode(node("10.9.8.7", "443", "n.example"));
        runTask(tunnel.sendCredentials());
        runTask(tunnel.sendServerEndpoint());
        runTask(tunnel.sendForceRouting());
        runTask(tunnel.startTunnel());
        runTask(tunnel.sendServerEndpoint());
        runTask(tunnel.stopTunnel());
        waitUntil([] { return false; }, std::chrono::milliseconds(10));
    };

    TunnelService &tunnel = makeService(false);
    connectAndStop(tunnel);
    const auto tokens = channel->callsOf(QStringLiteral("set_token"));
    // The token is sent once, although the endpoint is sent again during the session.
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(tokens[0].args.value(QStringLiteral("token")), secret);
    EXPECT_EQ(tokens[0].args.value(QStringLiteral("uid")), QStringLiteral("alice"));
    // The configured tls_mode replaces the "0" that is sent when nothing is configured.
    EXPECT_EQ(describe(channel->callsOf(QStringLiteral("on")).value(0).args), describe(args({{"tlsMode", "2"}, {"dnsMode", "hide"}})));
    for (const auto &c : channel->calls()) {
        // The one call that has to carry the token; the others are searched for it.
        if (c.method == QLatin1String("set_token")) continue;
        SCOPED_TRACE(c.method.toStdString());
        EXPECT_FALSE(QString::fromStdString(describe(c.args)).contains(secret));
    }
    EXPECT_FALSE(QVariant(analytics().defaultEventParameters()).toString().contains(secret));

    // Every call refused: the echoes name the method and the runner's error only.
    channel->clear();
    for (const char *m : {"set_token", "set_hive", "set_force_routing", "set_rules", "on", "off"})
        channel->answer(QString::fromLatin1(m), Answer::platformError(QStringLiteral("xpc_connection_error"), QStringLiteral("unreachable")));
    // The service made before is destroyed here, and its reference with it.
    TunnelService &refused = makeService(false);
    connectAndStop(refused);
    const auto prints = channel->callsOf(QStringLiteral("print"));
    ASSERT_FALSE(prints.isEmpty());
    // The echo is the method name followed by the runner's error. The values looked for below were
    // all arguments of refused calls: token, address, user name and device.
    for (const auto &p : prints) {
        const QString message = p.args.value(QStringLiteral("message"));
        SCOPED_TRACE(message.toStdString());
        EXPECT_TRUE(message.endsWith(QStringLiteral(": xpc_connection_error: unreachable")));
        for (const QString &value : {secret, QStringLiteral("10.9.8.7"), QStringLiteral("alice"), QStringLiteral("dev-id-1")})
            EXPECT_FALSE(message.contains(value));
    }
}

TEST_F(TunnelTest, WithoutASelectionTheLastEndpointIsSentAgainAndNoUserGivesEmptyTexts) {
    // The selection has not told the service of a node yet: "set_hive" resends its last (empty) arguments.
    TunnelService &tunnel = makeService(false);
    runTask(tunnel.sendServerEndpoint());
    // One call only: with no tunnel up there is nothing to stop or restart around the endpoint.
    ASSERT_EQ(channel->calls().size(), 1);
    EXPECT_EQ(channel->calls()[0].method, QStringLiteral("set_hive"));
    EXPECT_TRUE(channel->calls()[0].args.isEmpty());

    // A signed-out user still yields the full map with empty texts.
    runTask(tunnel.sendCredentials());
    // App, device and version do not depend on a user and keep the fixture's values; only the
    // token and the uid turn empty.
    EXPECT_EQ(describe(tunnel.lastTokenArgs()),
              describe(args({{"app", "Vesk"}, {"token", ""}, {"uid", ""}, {"device", "dev-id-1"}, {"version", "1.0.0"}})));
    EXPECT_EQ(describe(channel->callsOf(QStringLiteral("set_token")).value(0).args), describe(tunnel.lastTokenArgs()));
}

TEST_F(TunnelTest, RootsTunnelTakesIdentityAndUserFromTheAppContextAndCurrentUser) {
    AppContext &ctx = root().context;
    ctx.setApp(QStringLiteral("Vesk"));
    ctx.setDevice(QStringLiteral("0123abcd"));
    ctx.setDeviceValues(QStringLiteral("Ada's Mac"), QStringLiteral("Apple"), QStringLiteral("Mac14,2"), QStringLiteral("MacBook Air"), {});
    root().user.set(tunnelUser(QStringLiteral("tok-1"), QString(), QStringLiteral("u7")));

    // The service the root builds itself, not one from makeService(), so this checks that the root
    // hands it the right sources.
    TunnelService &tunnel = root().tunnel;
    runTask(initTunnel(tunnel));
    runTask(tunnel.sendCredentials());

    const auto init = channel->callsOf(QStringLiteral("init"));
    ASSERT_EQ(init.size(), 1);
    EXPECT_EQ(init[0].args.value(QStringLiteral("app")), QStringLiteral("vesk"));
    EXPECT_EQ(init[0].args.value(QStringLiteral("device_name")), QStringLiteral("ada's mac"));
    // The model sent is the readable name and not "Mac14,2". The fixture uses the same text for
    // both, so only the values set here tell them apart.
    EXPECT_EQ(init[0].args.value(QStringLiteral("device_model")), QStringLiteral("macbook air"));
    EXPECT_EQ(init[0].args.value(QStringLiteral("device_os_version")), ctx.osVersion().toLower());
    const StringArgs token = channel->callsOf(QStringLiteral("set_token")).value(0).args;
    EXPECT_EQ(token.value(QStringLiteral("token")), QStringLiteral("tok-1"));
    // The user has no name, so the uid stands in.
    EXPECT_EQ(token.value(QStringLiteral("uid")), QStringLiteral("u7"));
    EXPECT_EQ(token.value(QStringLiteral("device")), QStringLiteral("0123abcd"));
}
