#include "tunneltestsupport.h"

#include "app/connection/networkrepair.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class RepairTest : public TunnelTest {
protected:
    void SetUp() override {
        TunnelTest::SetUp();
        makeService(false);
        root().user.set(tunnelUser(QStringLiteral("tok"), QStringLiteral("me@example.com"), QStringLiteral("101")));
        ServerNode selected;
        selected.ip = QStringLiteral("127.0.0.1");
        selected.port = QStringLiteral("47101");
        selected.host = QStringLiteral("n1.nodes.vesk.test");
        service->setSelectedNode(selected);
    }

    RepairEnvironment environment() {
        RepairEnvironment env;
        env.tunnel = service.get();
        env.tasks = tasks.get();
        env.mounted = [this] { return mounted; };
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
        env.pause = std::chrono::milliseconds(1);
        return env;
    }

    bool run() { return runTask(repairNetwork(environment())); }

    bool mounted = true;
    bool hostChosen = true;
    QList<std::optional<QVariantMap>> answers;
    std::optional<std::optional<QVariantMap>> afterDiscovery;
    int probes = 0;
    int discoveries = 0;
    QStringList steps;
};

QVariantMap marked() { return {{"mark", "ok"}, {"country_code", "US"}}; }
QVariantMap clientError() {
    return {{"error", QVariantMap{{"error_code", "error_7400"}, {"raw", "connection refused"}}}, {"host", "h"}};
}
QVariantMap timedOut() { return {{"error", QVariantMap{{"error_code", "error_9408"}, {"raw", "timeout"}}}, {"host", "h"}}; }
QVariantMap noMark() { return {{"status", "ok"}}; }

} // namespace

TEST_F(RepairTest, ReachedHostRestoresTheTunnelAndShowsSuccess) {
    runTask(service->startTunnel());
    ASSERT_TRUE(service->tunneled());
    channel->clear();
    answers = {marked()};
    EXPECT_TRUE(run());
    QStringList sent;
    for (const QString &m : channel->methods())
        if (m != "get_status" && m != "print") sent << m;
    // (A started tunnel sends its routing once more.)
    EXPECT_EQ(sent.mid(0, 5), (QStringList{"off", "set_token", "set_hive", "set_force_routing", "on"}));
    EXPECT_EQ(steps, (QStringList{"loading", "close", "success"}));
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(discoveries, 0);
    EXPECT_TRUE(service->tunneled());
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
        probes = discoveries = 0;
        steps.clear();
        answers = {c.answer};
        EXPECT_FALSE(run());
        EXPECT_EQ(probes, 11); // ten attempts and the discovery's last one
        EXPECT_EQ(discoveries, 1);
        EXPECT_EQ(steps, (QStringList{"loading", "close"}));
    }
}

TEST_F(RepairTest, DiscoveryThatFindsAHostRepairs) {
    answers = {clientError()};
    afterDiscovery = marked();
    EXPECT_TRUE(run());
    EXPECT_EQ(probes, 11);
    EXPECT_EQ(steps, (QStringList{"loading", "close", "success"}));
}

TEST_F(RepairTest, SuccessWithoutAChosenHostStillRunsDiscoveryAndOneMoreAttempt) {
    hostChosen = false;
    answers = {marked()};
    EXPECT_TRUE(run());
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(discoveries, 1);
}

TEST_F(RepairTest, ALeftScreenStopsTryingAndShowsNothing) {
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
    EXPECT_FALSE(heartbeatReachedHost(std::nullopt));
}
