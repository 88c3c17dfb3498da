#include "app/account/accountcontroller.h"
#include "app/connection/nodeselectionpanel.h"
#include "app/store/accesslistcontroller.h"
#include "sim/backend/simusers.h"
#include "sim/nodes/simnodeset.h"
#include "support/backendtest.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vesk;
using namespace vesk::test;

namespace {

// The home screen's node panel built from the root's services, as the
// connection routes build it, for a new user whose first order is active.
class NodePanelTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        AccountController &account = root().account;
        signInAs(QStringLiteral("tok-vip"));
        if (firstOrderState) {
            // The account's active order, its state written as the test says.
            const QString key = sim->users().accountOf(QStringLiteral("tok-vip"));
            QJsonArray accesses = sim->users().accesses(key);
            QJsonObject first = accesses.first().toObject();
            first.insert(QStringLiteral("state"), QString::fromLatin1(firstOrderState));
            accesses.replace(0, first);
            sim->users().setAccesses(key, accesses);
        }
        runTask(root().orders.loadAccesses(QStringLiteral("tok-vip")));
        account.setNewUserFlag(true);
    }

    // The backend's node list, its nodes answering on loopback, filed in the holder.
    void fetchNodesThatAnswer() {
        QJsonObject list = sim->fixtureObject(QStringLiteral("nodes"));
        const auto started = sim::startFixtureNodesOnFreePorts(list.value(QStringLiteral("node")).toObject(), nodes);
        ASSERT_TRUE(started);
        list.insert(QStringLiteral("node"), *started);
        sim->setFixture(QStringLiteral("nodes"), list);
        runTask(root().nodes.fetchNodeList(false, std::nullopt, true));
        ASSERT_FALSE(root().nodes.enabledTiers().value(QStringLiteral("free")).isEmpty());
    }

    const char *firstOrderState = nullptr; // none: as the backend has it
    std::vector<std::unique_ptr<sim::SimNode>> nodes;
    ConnectionScreenDeps deps() {
        CompositionRoot &r = root();
        return ConnectionScreenDeps{r.nodes, r.account, r.orders, r.l10n, r.config, r.api, r.analytics, r.dialogs,
                                    r.navigator, r.urls, r.country, *r.platformLayers.countryList, r.errors};
    }
};

} // namespace

// With no region in the tier to pick from, the first pick ends at once: the
// panel prompts for a selection instead of spinning for as long as it lives.
TEST_F(NodePanelTest, AFirstPickWithoutARegionEndsAtOnce) {
    ASSERT_TRUE(root().nodes.enabledTiers().isEmpty()); // no node list was fetched
    NodeSelectionPanelState panel(deps());
    QCoreApplication::processEvents(); // the first build runs from the event loop
    EXPECT_EQ(panel.autoPickStarted(), std::optional<bool>(false));
    EXPECT_FALSE(panel.busy());
    EXPECT_EQ(panel.prompt(), root().l10n.translate(QStringLiteral("not_selected")));
    // The pick ran once; a later build does not start another.
    emit root().nodes.changed();
    EXPECT_EQ(panel.autoPickStarted(), std::optional<bool>(false));
}

namespace {

class NodePanelFirstPickTest : public NodePanelTest, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        firstOrderState = GetParam();
        NodePanelTest::SetUp();
    }
};

} // namespace

// A new user whose first order is active, in whatever letter case, gets one
// silent test of the first free region; it is never repeated for the panel,
// not even once the selection is cleared.
TEST_P(NodePanelFirstPickTest, OneSilentPickOfTheFirstFreeRegion) {
    ASSERT_FALSE(root().orders.enabledAccesses().isEmpty());
    fetchNodesThatAnswer();
    NodeController &holder = root().nodes;
    bool silentSeen = false;
    bool visibleSeen = false;
    QObject watcher;
    QObject::connect(&holder, &NodeController::changed, &watcher, [&] {
        silentSeen = silentSeen || holder.silentRegionTestRunning();
        visibleSeen = visibleSeen || holder.regionTestRunning();
    });
    NodeSelectionPanelState panel(deps());
    ASSERT_TRUE(waitUntil([&] { return panel.autoPickStarted() == std::optional<bool>(false); }, std::chrono::seconds(20)));
    EXPECT_TRUE(silentSeen);
    EXPECT_FALSE(visibleSeen);
    ASSERT_TRUE(holder.selection().has_value());
    EXPECT_EQ(holder.selection()->type, QStringLiteral("free"));
    EXPECT_EQ(holder.selection()->region, QStringLiteral("us")); // the list's first free region

    // Cleared later: the panel does not pick again.
    silentSeen = false;
    runTask(holder.clearNodeSelection());
    QCoreApplication::processEvents();
    EXPECT_FALSE(holder.selection().has_value());
    EXPECT_FALSE(silentSeen);
    EXPECT_FALSE(holder.silentRegionTestRunning());
    EXPECT_EQ(panel.autoPickStarted(), std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(AnyCase, NodePanelFirstPickTest, ::testing::Values("enable", "ENABLE", "Enable"));

namespace {

class NodePanelInactiveOrderTest : public NodePanelTest {
protected:
    void SetUp() override {
        firstOrderState = "disable";
        NodePanelTest::SetUp();
    }
};

} // namespace

// A first order that is not active starts no pick.
TEST_F(NodePanelInactiveOrderTest, NoPickWithoutAnActiveFirstOrder) {
    ASSERT_TRUE(root().orders.enabledAccesses().isEmpty());
    fetchNodesThatAnswer();
    NodeSelectionPanelState panel(deps());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.autoPickStarted(), std::nullopt);
    EXPECT_FALSE(root().nodes.silentRegionTestRunning());
}

// A sign-up tier selection is dropped once the user is no longer new, unless
// the user is an administrator.
TEST_F(NodePanelTest, StaleSignUpSelectionIsClearedForAUserNoLongerNew) {
    struct Case {
        const char *name;
        const char *token;
        bool kept;
    };
    const Case cases[] = {{"a user no longer new", "tok-vip", false}, {"an administrator", "tok-admin", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(QString::fromLatin1(c.token));
        root().account.setNewUserFlag(false);
        auto node = std::make_shared<ServerNode>();
        node->id = QStringLiteral("s1");
        node->host = QStringLiteral("s1.nodes.vesk.test");
        node->ip = QStringLiteral("127.0.0.1");
        node->port = QStringLiteral("1");
        ASSERT_TRUE(runTask(root().nodes.selectNode(kSignupTier, QStringLiteral("us"), node)));
        NodeSelectionPanelState panel(deps());
        // The panel draws from the event loop and drops the selection after that frame.
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
        if (!c.kept) EXPECT_TRUE(waitUntil([&] { return !root().nodes.selection().has_value(); }));
        EXPECT_EQ(root().nodes.selection().has_value(), c.kept);
        runTask(root().nodes.clearNodeSelection());
    }
}
