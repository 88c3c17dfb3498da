/*
 * Runs the controller's region test against scripted nodes and checks which node is picked, what
 * the tunnel is told and which dialogs show. A test starts a node set, turns it into server nodes,
 * lets the controller probe them and then reads the outcome from the selection and from the lists
 * kept by the fake tunnel and fake UI. Those two fakes are shared by the controllers of one test,
 * so their lists grow from case to case unless a test clears them.
 */
#include "nodetestsupport.h"

#include "app/connection/regiontest.h"
#include "sim/nodes/simnodeset.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using sim::NodeAnswer;
using sim::NodeScript;

namespace {

class RegionTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to exist before controller() is called, since both the dependencies and the
        // environment are built from it.
        world = std::make_unique<TestRoot>();
        (*world)->hosts.setHostChosen(true);
        tunnel = std::make_shared<FakeTunnel>();
        ui = std::make_shared<FakeRegionUi>();
    }
    // The controllers are locals of the test bodies, so they are gone before the root they were
    // built from is reset here.
    void TearDown() override { world.reset(); }

    // The default account is a vip one, which the tier check lets through to the probing;
    // std::nullopt stands for no user. Each call gives a new controller over the same tunnel and
    // UI fakes.
    std::unique_ptr<NodeController> controller(std::optional<NodeAccount> account = NodeAccount{QStringLiteral("tok"), QStringLiteral("vip"), false, std::nullopt}) {
        return std::make_unique<NodeController>(nodeDeps(**world), fakeEnvironment(**world, tunnel, ui, account));
    }

    // List position i is node i of the set. Every call allocates new nodes, so two lists over the
    // same set hold the same data behind different pointers.
    static QList<NodePtr> nodesOf(sim::SimNodeSet &set) {
        QList<NodePtr> out;
        for (int i = 0; i < set.size(); ++i) {
            auto n = std::make_shared<ServerNode>(serverNodeFromJson(set.nodeJson(i, QStringLiteral("us")), QStringLiteral("free")));
            out << n;
        }
        return out;
    }

    std::unique_ptr<TestRoot> world;
    std::shared_ptr<FakeTunnel> tunnel;
    std::shared_ptr<FakeRegionUi> ui;
};

} // namespace

// Index 2 holds the only good script, so the pick is known in whatever order the answers arrive.
// Its third field is what comes back as ipv6Enabled on the picked node.
TEST_F(RegionTestFixture, PicksAGoodNodeAndTreatsBadAnswersAsDown) {
    // Node 0 answers well; the others answer wrongly, with garbage, chunked,
    // or never. The silent one must not keep the test from returning.
    const std::vector<NodeScript> scripts = {
        {NodeAnswer::WrongT}, {NodeAnswer::Garbage}, {NodeAnswer::Good, 0, true}, {NodeAnswer::Chunked}, {NodeAnswer::Never}};
    sim::SimNodeSet set;
    // The lambda reads scripts by reference; they are declared before the set and so outlive it.
    ASSERT_TRUE(set.start(int(scripts.size()), [&](int i) { return scripts[size_t(i)]; }));
    auto nodes = nodesOf(set);
    auto c = controller();
    // Marked as up so that the run has a tunnel to stop before the probing and to restart
    // afterwards.
    tunnel->up = true;
    runTask(c->testRegionNodes(QStringLiteral("free"), QStringLiteral("us"), nodes));

    ASSERT_TRUE(c->selection().has_value());
    EXPECT_EQ(c->selection()->selected->host, sim::SimNodeSet::hostName(2));
    EXPECT_TRUE(c->selection()->selected->ipv6Enabled);
    EXPECT_EQ(c->selection()->region, QStringLiteral("us"));
    EXPECT_FALSE(c->regionTestRunning());
    EXPECT_FALSE(c->silentRegionTestRunning());
    // Stopped before probing, restarted through the picked node.
    EXPECT_EQ(tunnel->calls, (QStringList{QStringLiteral("stop"), QStringLiteral("endpoint:n2.nodes.vesk.test"), QStringLiteral("start:restart")}));
    // The tunnel comes back with the account status asked for on the picked node.
    EXPECT_EQ(tunnel->statusRefreshes, QStringList{QStringLiteral("Node 2|free")});
    // The order counts: the test dialog opens, closes when the run is over, and the page is closed
    // only because a node was picked. A run without a pick ends in "noServer" instead.
    EXPECT_EQ(ui->events, (QStringList{QStringLiteral("testDialog"), QStringLiteral("closeTestDialog"), QStringLiteral("closeTopPage")}));
    // Every node was asked exactly once.
    for (int i = 0; i < set.size(); ++i) EXPECT_EQ(set.node(i).requests().size(), 1) << i;
}

TEST_F(RegionTestFixture, AllNodesDownShowsNoServerAndClearsTheSelection) {
    const std::vector<NodeScript> scripts = {{NodeAnswer::WrongT}, {NodeAnswer::Garbage}, {NodeAnswer::Chunked}, {NodeAnswer::Never}};
    sim::SimNodeSet set;
    ASSERT_TRUE(set.start(int(scripts.size()), [&](int i) { return scripts[size_t(i)]; }));
    auto c = controller();
    // A selection is put in place first, so that finding none afterwards shows it was cleared and
    // not just never made.
    c->setNodeSelection(NodeChoice{QStringLiteral("free"), QStringLiteral("us"), nodesOf(set).first()});
    tunnel->up = true;
    runTask(c->testRegionNodes(QStringLiteral("free"), QStringLiteral("us"), nodesOf(set)));
    // Polled rather than read once, so the check also holds if the clearing finishes a little
    // after the task.
    ASSERT_TRUE(waitUntil([&] { return !c->selection().has_value(); }));
    EXPECT_EQ(ui->events, (QStringList{QStringLiteral("testDialog"), QStringLiteral("closeTestDialog"), QStringLiteral("noServer")}));
    EXPECT_FALSE(c->regionTestRunning());
    // The tunnel stays off after a failed test.
    EXPECT_FALSE(tunnel->calls.contains(QStringLiteral("start:restart")));
}

TEST_F(RegionTestFixture, QuickNodesWinAndDelayedNodesWaitTheirTurn) {
    struct Case {
        const char *name;
        std::vector<NodeScript> scripts;
        // Index into scripts, which is also the number in the node's host name.
        int expectedPick;
    } cases[] = {
        // A node reporting a delay is only a fallback while a quick one exists.
        {"quick beats delayed", {{NodeAnswer::Good, 3000}, {NodeAnswer::Good, 0}}, 1},
        // The only answering node reports 2000 ms: picked once it has waited.
        {"only a delayed node", {{NodeAnswer::Garbage}, {NodeAnswer::Good, 2000}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each case, since the number of nodes and their scripts come from the case.
        sim::SimNodeSet set;
        ASSERT_TRUE(set.start(int(c.scripts.size()), [&](int i) { return c.scripts[size_t(i)]; }));
        auto ctl = controller();
        // The last argument makes the run silent: it picks a node as usual but shows nothing,
        // which is why ui->events needs no clearing between the cases.
        runTask(ctl->testRegionNodes(QStringLiteral("free"), QStringLiteral("us"), nodesOf(set), true));
        ASSERT_TRUE(ctl->selection().has_value());
        EXPECT_EQ(ctl->selection()->selected->host, sim::SimNodeSet::hostName(c.expectedPick));
        EXPECT_TRUE(ui->events.isEmpty()); // silent: no dialogs
    }
}

// The account's tier is checked before any node is contacted. A free user may not use a regular
// region, and having no user is reported the same way; a regular user may not use a vip one. For
// example, "regular" asking for "vip" gives the svip message and then the store opened for vip. A
// silent run is turned down too, but without a word.
TEST_F(RegionTestFixture, TierRightsAskForTheStoreWithoutProbing) {
    struct Case {
        const char *name;
        const char *tier;
        std::optional<NodeAccount> account;
        bool silent;
        QStringList events;
    } cases[] = {
        {"free user, regular region", "regular", NodeAccount{QString(), QStringLiteral("free"), false, std::nullopt}, false,
         {QStringLiteral("notAllowed:vip_location_not_allowed:free"), QStringLiteral("store:")}},
        {"no user, regular region", "regular", std::nullopt, false,
         {QStringLiteral("notAllowed:vip_location_not_allowed:free"), QStringLiteral("store:")}},
        {"regular user, vip region", "vip", NodeAccount{QString(), QStringLiteral("regular"), false, std::nullopt}, false,
         {QStringLiteral("notAllowed:svip_location_not_allowed:regular"), QStringLiteral("store:vip")}},
        {"silent: nothing at all", "vip", NodeAccount{QString(), QStringLiteral("regular"), false, std::nullopt}, true, {}},
    };
    sim::SimNodeSet set;
    // No scripts are needed: the nodes are there only so that a stray connection would be counted.
    ASSERT_TRUE(set.start(2));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake UI is shared by the cases, so the events of the case before have to go first.
        ui->events.clear();
        auto ctl = controller(c.account);
        runTask(ctl->testRegionNodes(QString::fromUtf8(c.tier), QStringLiteral("us"), nodesOf(set), c.silent));
        // Gives events still queued behind the finished task a chance to reach the list before it
        // is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(ui->events, c.events);
        EXPECT_FALSE(ctl->regionTestRunning());
        EXPECT_FALSE(ctl->selection().has_value());
    }
    // Counted over all the cases together. Connections are a stricter measure than requests, since
    // one opened without asking anything would show too.
    EXPECT_EQ(set.totalConnections(), 0);
}

// Two runs over one node set, in which node 0 reports a delay of 1500 ms and node 1 none. Each run
// has its own block, so the first controller is gone before the second is made.
TEST_F(RegionTestFixture, CancelKeepsTheSelectionAndAFailedSendEndsTheTest) {
    sim::SimNodeSet set;
    ASSERT_TRUE(set.start(2, [](int i) { return NodeScript{NodeAnswer::Good, i == 0 ? 1500 : 0}; }));
    {
        SCOPED_TRACE("cancel while a fallback node waits");
        auto c = controller();
        // Kept as a pointer because the check at the end compares pointers: the selection must
        // still be this very object, not an equal node from another nodesOf() call.
        const auto before = nodesOf(set).first();
        c->setNodeSelection(NodeChoice{QStringLiteral("free"), QStringLiteral("us"), before});
        auto only = nodesOf(set).mid(0, 1); // the delayed node alone
        // The task is held instead of being run to its end, so that the test can step in while it
        // is under way.
        auto task = c->testRegionNodes(QStringLiteral("free"), QStringLiteral("us"), only);
        // One request means the probe is out. The node's delay makes it a fallback that has to
        // wait, and the cancel falls into that wait.
        ASSERT_TRUE(waitUntil([&] { return set.node(0).requests().size() == 1; }));
        ASSERT_TRUE(ui->cancel);
        ui->cancel();
        // The task is awaited after the cancel, so it has really ended before the state is read
        // and the controller goes away.
        runTask(std::move(task));
        EXPECT_FALSE(c->regionTestRunning());
        ASSERT_TRUE(c->selection().has_value());
        EXPECT_EQ(c->selection()->selected, before);
        EXPECT_TRUE(tunnel->calls.isEmpty());
    }
    {
        SCOPED_TRACE("a pick whose endpoint cannot be sent, with every probe done, fails the test");
        ui->events.clear();
        // With the endpoint made to fail and mid(1) leaving node 1 as the only candidate, there is
        // nothing else to pick, and the run ends as if no node had answered.
        tunnel->failEndpoints = 1;
        auto c = controller();
        runTask(c->testRegionNodes(QStringLiteral("free"), QStringLiteral("us"), nodesOf(set).mid(1)));
        ASSERT_TRUE(waitUntil([&] { return !c->selection().has_value(); }));
        EXPECT_EQ(ui->events, (QStringList{QStringLiteral("testDialog"), QStringLiteral("closeTestDialog"), QStringLiteral("noServer")}));
    }
}
