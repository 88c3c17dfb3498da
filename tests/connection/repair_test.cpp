/*
 * Drives repairNetwork through an environment of recording hooks and checks its result, the
 * dialogs shown and the commands sent to the tunnel. The fixture's members are the script: answers
 * feeds the heartbeats, afterDiscovery replaces them once discovery has run, and probes,
 * discoveries and steps tell what happened. Together the tests fix the path of a repair: up to ten
 * attempts, then one discovery with one more attempt if no host was reached or none was chosen,
 * and a single outcome at the end.
 */
#include "tunneltestsupport.h"

#include "app/connection/networkrepair.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class RepairTest : public TunnelTest {
protected:
    void SetUp() override {
        TunnelTest::SetUp();
        // The service has to be made before a node can be selected on it. The user and the node
        // are there for the tests that start the tunnel.
        makeService(false);
        root().user.set(tunnelUser(QStringLiteral("tok"), QStringLiteral("me@example.com"), QStringLiteral("101")));
        ServerNode selected;
        selected.ip = QStringLiteral("127.0.0.1");
        selected.port = QStringLiteral("47101");
        selected.host = QStringLiteral("n1.nodes.vesk.test");
        service->setSelectedNode(selected);
    }

    // The hooks read the members when they are called, not when the environment is built, so a
    // test may set answers or mounted right up to the run. The tunnel is a plain pointer to the
    // service the fixture owns.
    RepairEnvironment environment() {
        RepairEnvironment env;
        env.tunnel = service.get();
        env.mounted = [this] { return mounted; };
        // Answers are used from front to back, but the last one stays and repeats: {a, b} gives a
        // once and then b for good, and {a} gives a every time. An empty list reads as no answer.
        env.probeHost = [this]() -> QCoro::Task<std::optional<QVariantMap>> {
            ++probes;
            if (answers.isEmpty()) co_return std::nullopt;
            if (answers.size() == 1) co_return std::optional<QVariantMap>(answers.first());
            co_return answers.takeFirst();
        };
        env.discoverHosts = [this]() -> QCoro::Task<> {
            ++discoveries;
            if (afterDiscovery) answers = {*afterDiscovery};
            co_return;
        };
        env.hostChosen = [this] { return hostChosen; };
        env.showLoading = [this] { steps << "loading"; };
        env.closeLoading = [this] { steps << "close"; };
        env.showSuccess = [this] { steps << "success"; };
        env.showFailure = [this] { steps << "failure"; };
        // Short, so that the runs that go through all eleven probes stay quick.
        env.pause = std::chrono::milliseconds(1);
        return env;
    }

    // Each run gets a new environment over the same counters, which add up unless the test resets
    // them.
    bool run() { return runTask(repairNetwork(environment())); }

    // The tunnel commands sent since the channel was last cleared.
    QStringList commands() {
        // Status queries and prints are left out, as they are not part of the order the tests
        // compare; the rest stays in the order it was sent.
        QStringList sent;
        for (const QString &m : channel->methods())
            if (m != "get_status" && m != "print") sent << m;
        return sent;
    }

    bool mounted = true;
    bool hostChosen = true;
    QList<std::optional<QVariantMap>> answers;
    // The outer optional says whether discovery changes the answers at all; the inner one may be
    // empty, for a host that still does not answer.
    std::optional<std::optional<QVariantMap>> afterDiscovery;
    int probes = 0;
    int discoveries = 0;
    QStringList steps;
};

// Four heartbeat answers: only this one has "mark", the others lack it in different ways.
QVariantMap marked() { return {{"mark", "ok"}, {"country_code", "US"}}; }
QVariantMap clientError() {
    return {{"error", QVariantMap{{"error_code", "error_7400"}, {"raw", "connection refused"}}}, {"host", "h"}};
}
QVariantMap timedOut() { return {{"error", QVariantMap{{"error_code", "error_9408"}, {"raw", "timeout"}}}, {"host", "h"}}; }
QVariantMap noMark() { return {{"status", "ok"}}; }

} // namespace

// The stop is awaited before the first heartbeat counts, so a host that
// answers before the runner has confirmed "off" still gets its tunnel back.
TEST_F(RepairTest, ReachedHostRestoresTheTunnelAndShowsSuccess) {
    struct Case {
        const char *name;
        // How long the "off" command takes to be answered. At 80 ms that is later than the
        // heartbeat, which is answered at once.
        std::chrono::milliseconds offAnswer;
    };
    const Case cases[] = {{"off answered at once", std::chrono::milliseconds(0)},
                          {"off answered after the heartbeat", std::chrono::milliseconds(80)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        channel->answer(QStringLiteral("off"), FakeChannelHandler::Answer::nothing(c.offAnswer));
        runTask(service->startTunnel());
        ASSERT_TRUE(service->tunneled());
        // Cleared after the start, so that only what the repair itself sends and shows is
        // compared.
        channel->clear();
        steps.clear();
        probes = 0;
        answers = {marked()};
        EXPECT_TRUE(run());
        // (A started tunnel sends its routing once more.)
        EXPECT_EQ(commands().mid(0, 5), (QStringList{"off", "set_token", "set_hive", "set_force_routing", "on"}));
        EXPECT_EQ(steps, (QStringList{"loading", "close", "success"}));
        // One probe is enough: the first answer has the mark and a host is already chosen, so
        // neither more attempts nor a discovery follow.
        EXPECT_EQ(probes, 1);
        EXPECT_EQ(discoveries, 0);
        EXPECT_TRUE(service->tunneled());
    }
}

// A host that never answered with "mark" was not reached, whatever the
// failure: the run ends in failure, without the success dialog.
TEST_F(RepairTest, AnyFailureOfEveryAttemptIsAFailedRepair) {
    struct Case {
        const char *name;
        std::optional<QVariantMap> answer;
    };
    const Case cases[] = {
        {"client error", clientError()},
        {"time-out", timedOut()},
        {"answer without mark", noMark()},
        {"no answer at all", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so the counters have to start again for each.
        probes = discoveries = 0;
        steps.clear();
        // A single answer repeats, so every attempt of the case fails in the same way.
        answers = {c.answer};
        EXPECT_FALSE(run());
        EXPECT_EQ(probes, 11); // ten attempts and the discovery's last one
        EXPECT_EQ(discoveries, 1);
        EXPECT_EQ(steps, (QStringList{"loading", "close", "failure"}));
    }
}

// A repair that reached nothing leaves the tunnel as the user had it.
TEST_F(RepairTest, FailedRepairPutsAnUpTunnelBackUp) {
    runTask(service->startTunnel());
    ASSERT_TRUE(service->tunneled());
    channel->clear();
    answers = {clientError()};
    EXPECT_FALSE(run());
    // The order matters: "on" is looked for only behind the first command, which has to be the
    // "off".
    const QStringList sent = commands();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), "off");
    EXPECT_TRUE(sent.mid(1).contains("on")) << sent.join(',').toStdString();
    EXPECT_EQ(steps, (QStringList{"loading", "close", "failure"}));
    EXPECT_TRUE(service->tunneled());
}

TEST_F(RepairTest, FailedRepairLeavesADownTunnelDown) {
    ASSERT_FALSE(service->tunneled());
    answers = {clientError()};
    EXPECT_FALSE(run());
    // The repair goes back to the state it found, so a tunnel that was down is not started.
    EXPECT_FALSE(commands().contains("on"));
    EXPECT_FALSE(service->tunneled());
}

TEST_F(RepairTest, DiscoveryThatFindsAHostRepairs) {
    answers = {clientError()};
    afterDiscovery = marked();
    EXPECT_TRUE(run());
    // Ten attempts fail, discovery then swaps in the marked answer and the eleventh probe reaches
    // the host. No failure is shown on the way.
    EXPECT_EQ(probes, 11);
    EXPECT_EQ(steps, (QStringList{"loading", "close", "success"}));
}

TEST_F(RepairTest, SuccessWithoutAChosenHostStillRunsDiscoveryAndOneMoreAttempt) {
    // Without a chosen host a first success does not end the repair: discovery still runs, and its
    // attempt is the second probe.
    hostChosen = false;
    answers = {marked()};
    EXPECT_TRUE(run());
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(discoveries, 1);
    // One outcome, shown once the discovery's attempt is in.
    EXPECT_EQ(steps, (QStringList{"loading", "close", "success"}));
}

TEST_F(RepairTest, ReachedHostThatDiscoveryThenLosesIsAFailure) {
    hostChosen = false;
    answers = {marked()};
    // The first probe gets the mark, then discovery swaps in the error. The attempt after the
    // discovery decides, not the earlier success.
    afterDiscovery = clientError();
    EXPECT_FALSE(run());
    EXPECT_EQ(steps, (QStringList{"loading", "close", "failure"}));
}

TEST_F(RepairTest, ALeftScreenStopsTryingAndShowsNothing) {
    // With the screen gone, the repair gives up after its first failed probe instead of going on
    // to eleven, and calls neither the close nor an outcome.
    mounted = false;
    answers = {clientError()};
    EXPECT_FALSE(run());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(steps, QStringList{"loading"});
}

TEST(HeartbeatReach, OnlyAMarkCounts) {
    EXPECT_TRUE(heartbeatReachedHost(marked()));
    EXPECT_FALSE(heartbeatReachedHost(timedOut()));
    EXPECT_FALSE(heartbeatReachedHost(clientError()));
    EXPECT_FALSE(heartbeatReachedHost(noMark()));
    // A missing answer is valid input and counts as not reached.
    EXPECT_FALSE(heartbeatReachedHost(std::nullopt));
}
