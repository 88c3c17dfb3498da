// What the home screen and the helper's tunnel show when the helper is away
// or slow: the tunnel follows what the user asked for last, and a question
// the helper leaves unanswered never turns a running tunnel into a stopped one.
#include "homefixture.h"

#include <QTest>

using namespace vesk;
using vesk::test::HomeE2e;
using Behaviour = sim::SimHelper::Behaviour;

namespace {

// Connected, the helper killed, disconnect pressed while it is away, and a
// helper started on the same socket within the connection's retry window:
// the new helper is not told to start the tunnel the user turned off.
// (RestartedHelperGetsTheConnectionReplayed is the converse: a tunnel still
// wanted on is brought back.)
TEST_F(HomeE2e, TunnelTurnedOffWhileTheHelperIsAwayStaysOffWhenItComesBack) {
    ASSERT_NO_FATAL_FAILURE(launchConnected());
    ASSERT_TRUE(helper->tunnelUp());

    helper->close();
    QTest::qWait(300); // the client sees its helper go
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("disconnected"));
    // The stop failed at once: the helper was away.
    EXPECT_TRUE(test::waitUntil([&] { return vesk.output().contains("off: xpc_connection_error"); }))
        << vesk.output().toStdString();

    helper->clearRecords();
    ASSERT_TRUE(helper->listen(home.filePath(QStringLiteral("vesk-sim-helper.sock"))));
    // The access asked for at the loss reaches the helper that came back ...
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("access"); }, std::chrono::seconds(30)))
        << helper->ops().join(',').toStdString();
    QTest::qWait(1000); // ... and a restore would follow its answer at once
    EXPECT_FALSE(helper->ops().contains("iosOn")) << helper->ops().join(',').toStdString();
    EXPECT_FALSE(helper->tunnelUp());
    EXPECT_EQ(status(), "disconnected");
    EXPECT_EQ(statusTextKey(), "disconnected");
    EXPECT_FALSE(value({{"cmd", "tunnel"}}).toObject().value("tunneled").toBool());
    vesk.quit();
}

// A helper that answers the status question only after the runner's call
// time-out while the tunnel is up: the runner answers with nothing, which
// says nothing, and home stays connected. The question is home's own
// refresh while connected, once a minute; nothing shorter asks it while the
// window stays in front (the offscreen window never leaves the foreground).
TEST_F(HomeE2e, StalledStatusAnswerLeavesAConnectedHomeConnected) {
    ASSERT_NO_FATAL_FAILURE(launchConnected());
    helper->script(QStringLiteral("getStatus"), Behaviour::Delay, 8000); // the runner gives up after 5 s
    helper->clearRecords();

    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("getStatus"); }, std::chrono::seconds(75)))
        << helper->ops().join(',').toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return vesk.output().contains("get_status: the helper did not reply in time"); },
                                std::chrono::seconds(20)))
        << vesk.output().toStdString();
    // The empty answer has reached home by now; it must not have moved it.
    EXPECT_FALSE(test::waitUntil([&] { return status() != "connected"; }, std::chrono::seconds(2))) << status().toStdString();
    EXPECT_EQ(statusTextKey(), "connected");
    const QJsonObject tunnel = value({{"cmd", "tunnel"}}).toObject();
    EXPECT_TRUE(tunnel.value("tunneled").toBool());
    EXPECT_EQ(tunnel.value("connectionState").toInt(), 1);
    EXPECT_TRUE(helper->tunnelUp());

    helper->script(QStringLiteral("getStatus"), Behaviour::Answer); // the quit's stop is answered at once
    vesk.quit();
}

} // namespace
