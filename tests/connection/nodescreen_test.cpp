/*
 * Checks the node list screen in two layers. Plain tests call the helpers that sort and group
 * region codes, choose tabs and labels, and hide the country button. The fixture tests follow a
 * node list from the simulated backend through a NodeController into NodeListState, whose nested
 * rows are flattened and compared, then selected or pressed. A fixture has to be set before the
 * fetch that is meant to read it, and rows have to be collected again after each change.
 */
#include "app/connection/nodelistscreen.h"
#include "app/connection/regionname.h"
#include "app/account/accountcontroller.h"
#include "nodetestsupport.h"
#include "sim/nodes/simnodeset.h"
#include "support/backendtest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

TEST(NodeScreen, RegionsSortByWeightThenLowerCasedCodeThenUnweighted) {
    // Lower weights come first, so "b" (1) precedes "a" (2), and "c", which has no weight, goes
    // last. "US" and "jp" tie at 5 to show the second rule: compared in lower case "jp" precedes
    // "us", while a plain comparison would put the capital "US" first.
    const QMap<QString, qint64> weights{{"a", 2}, {"b", 1}, {"US", 5}, {"jp", 5}};
    EXPECT_EQ(sortRegionCodes({"c", "a", "b"}, weights), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(sortRegionCodes({"US", "jp"}, weights), (QStringList{"jp", "US"}));
    EXPECT_EQ(sortRegionCodes({"x", "y", "b"}, weights), (QStringList{"b", "x", "y"}));
}

TEST(NodeScreen, CodesGroupByBaseInOrderOfTheirFirstCode) {
    // The base is the part before the underscore, in lower case, so "JP_osaka" joins "jp". The
    // members keep their own spelling and the order they came in, which is why "us_west" stays
    // ahead of "us".
    const auto groups = groupRegionCodes({"us_west", "jp", "us", "JP_osaka"});
    // The indexed reads below need both groups, so a wrong count has to end the test here.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, "us");
    EXPECT_EQ(groups[0].second, (QStringList{"us_west", "us"}));
    EXPECT_EQ(groups[1].first, "jp");
    EXPECT_EQ(groups[1].second, (QStringList{"jp", "JP_osaka"}));
}

TEST(NodeScreen, TabsFollowTheSignUpTierAndAdministrators) {
    struct Case {
        bool admin, signup;
        QStringList tiers;
        QString firstLabelKey;
    };
    // The sign-up flag decides which of the two free tiers leads, and an administrator also gets
    // the other one at the end. With both flags set the order is "free_signup", "regular", "vip",
    // "free".
    const Case cases[] = {
        {false, false, {"free", "regular", "vip"}, "node_free"},
        {false, true, {"free_signup", "regular", "vip"}, "node_free_signup"},
        {true, false, {"free", "regular", "vip", "free_signup"}, "node_free"},
        {true, true, {"free_signup", "regular", "vip", "free"}, "node_free_signup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.admin << c.signup);
        QStringList tiers;
        const auto tabs = nodeListTabs(c.admin, c.signup);
        for (const NodeTab &t : tabs) tiers << t.tier;
        EXPECT_EQ(tiers, c.tiers);
        EXPECT_EQ(tabs.first().labelKeys.first(), c.firstLabelKey);
    }
}

// The first argument is either "all" or a list of codes separated by "|", matched without regard
// to case: "cn|us" hides the button for "US". An empty list hides it for nobody.
TEST(NodeScreen, CountryButtonHiddenForAllOrListedCountries) {
    EXPECT_TRUE(countryButtonHidden("all", "US"));
    EXPECT_TRUE(countryButtonHidden("cn|us", "US"));
    EXPECT_FALSE(countryButtonHidden("cn|us", "JP"));
    EXPECT_FALSE(countryButtonHidden("", "JP"));
}

// The label keys are shifted against the tier names: "regular" is labelled "node_vip" and "vip" is
// labelled "node_svip". A tier can't be read back from its label, since both free tiers share
// "node_free".
TEST(NodeScreen, TierLabels) {
    EXPECT_EQ(tierLabelKey("vip"), "node_svip");
    EXPECT_EQ(tierLabelKey("regular"), "node_vip");
    EXPECT_EQ(tierLabelKey("free_signup"), "node_free");
    EXPECT_EQ(tierLabelKey("free"), "node_free");
}

namespace {

// The node list screen over the root's holders, for an administrator.
class NodeRowsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        signInAs(QStringLiteral("tok-admin"));
        // A fatal failure in SetUp keeps the test body from running, so the row checks never run
        // under an account of another kind.
        ASSERT_TRUE(root().account.isAdmin());
    }
    ConnectionScreenDeps deps() { return deps(root().nodes); }
    // Takes the controller as an argument so that a test can put one of its own under the screen
    // while the other services stay the root's.
    ConnectionScreenDeps deps(NodeController &nodes) {
        CompositionRoot &r = root();
        return ConnectionScreenDeps{nodes, r.account, r.orders, r.l10n, r.config, r.api, r.analytics, r.dialogs,
                                    r.navigator, r.urls, r.country, *r.platformLayers.countryList, r.errors};
    }
    // Walks the row tree depth first and appends each map that has a "nodeIndex", so the nodes
    // come out in display order. Other rows are only passed through to their children; a row
    // without children yields an empty list, which ends the recursion.
    static void collectNodeRows(const QVariantList &rows, QVariantList &out) {
        for (const QVariant &row : rows) {
            const QVariantMap map = row.toMap();
            if (map.contains(QStringLiteral("nodeIndex"))) out << map;
            collectNodeRows(map.value(QStringLiteral("children")).toList(), out);
        }
    }
};

} // namespace

// Node rows stand for places in the region's list, not ids: a node without
// a name or id has its own (red) row, and nodes sharing an id keep theirs.
TEST_F(NodeRowsTest, EveryNodeHasItsOwnRowWhateverItsId) {
    const QJsonObject nodes = QJsonDocument::fromJson(R"({"status":"ok","node":{"free":[
        {"id":"a","name":"Alpha","host":"a.nodes.vesk.test","ip":"127.0.0.1","port":"1","region":"us","provider":"p1"},
        {"id":"dup","name":"First","host":"d1.nodes.vesk.test","ip":"127.0.0.2","port":"2","region":"us"},
        {"id":"dup","name":"Second","host":"d2.nodes.vesk.test","ip":"127.0.0.3","port":"3","region":"us"},
        {"host":"z.nodes.vesk.test","ip":"10.0.0.9","port":"9","region":"us","provider":"acme","disable":true}]}})").object();
    sim->setFixture(QStringLiteral("nodes"), nodes);
    runTask(root().nodes.fetchNodeList(false, std::nullopt, true));
    ASSERT_EQ(root().nodes.regions(), QStringList{QStringLiteral("us")});

    NodeListState state(deps());
    QVariantList rows;
    collectNodeRows(state.rows(QStringLiteral("free")), rows);
    struct Row {
        const char *title;
        bool disabled;
    };
    const Row expected[] = {{"Alpha (p1)", false}, {"First", false}, {"Second", false}, {"10.0.0.9 (acme) (disabled)", true}};
    // The loop indexes both lists by the same position, so the sizes have to agree before it
    // starts.
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    QSet<QString> names;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        const QVariantMap row = rows.at(i).toMap();
        EXPECT_EQ(row.value("title").toString(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(row.value("disabled").toBool(), expected[i].disabled);
        names << row.value("objectName").toString();
    }
    EXPECT_EQ(names.size(), rows.size()); // each row is found by a name of its own

    // Selecting the id-less node marks its row alone.
    const NodePtr idless = root().nodes.disabledTiers().value(QStringLiteral("free")).value(QStringLiteral("us")).first();
    // The node was sent with "disable" set to true, so it is found under the disabled tiers; it
    // can still be selected.
    ASSERT_TRUE(runTask(root().nodes.selectNode(QStringLiteral("free"), QStringLiteral("us"), idless)));
    // collectNodeRows appends to the list it is given, so without this the four old rows would
    // stay in front of the new ones.
    rows.clear();
    collectNodeRows(state.rows(QStringLiteral("free")), rows);
    ASSERT_EQ(rows.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows.at(i).toMap().value("selected").toBool(), i == rows.size() - 1) << i;
}

// A node row is pressed by the node it showed, not by its place: a press that
// comes after the list changed under the row tests that node wherever it sits
// now, or nothing when the region lists it no more; never the node that took
// its place, not even one that shares its id.
TEST_F(NodeRowsTest, APressAfterTheListChangedTestsTheRowsOwnNodeOrNone) {
    // The set is declared outside the loop so that both simulated nodes are still there to answer
    // when a later case tests one of them.
    sim::SimNodeSet set;
    ASSERT_TRUE(set.start(2));
    const QJsonObject first = set.nodeJson(0, QStringLiteral("us"));
    const QJsonObject second = set.nodeJson(1, QStringLiteral("us"));
    // Only the id is taken from the first node; the host and the rest remain the second's. A
    // lookup by id alone would wrongly accept this node as the one pressed.
    QJsonObject secondWithFirstsId = second;
    secondWithFirstsId.insert(QStringLiteral("id"), first.value(QStringLiteral("id")));
    auto listOf = [](const QJsonArray &free) {
        return QJsonObject{{"status", "ok"}, {"node", QJsonObject{{"free", free}}}};
    };
    runTask(root().config.refresh({}));
    // The sink is shared by all cases and keeps earlier events, so each case compares with the
    // count it took before its press.
    auto selectEvents = [&] {
        const auto &events = world->sink->events;
        return std::count_if(events.begin(), events.end(), [](const auto &e) { return e.name == QStringLiteral("node_select"); });
    };

    struct Case {
        const char *name;
        QJsonArray after;           // the region's nodes once the list is rebuilt
        std::optional<int> tested;  // the node the press tests, if any
    };
    // The number refers to the node's place in the simulated set, not in the rebuilt list. In the
    // second case the first node has moved to place 1, yet the press still has to test node 0.
    const Case cases[] = {
        {"unchanged", {first, second}, 0},
        {"moved below the node now in its place", {second, first}, 0},
        {"gone, another node in its place", {second}, std::nullopt},
        {"gone, a node with its id in its place", {secondWithFirstsId}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tunnel = std::make_shared<FakeTunnel>();
        auto ui = std::make_shared<FakeRegionUi>();
        const NodeAccount admin{QStringLiteral("tok-admin"), QStringLiteral("vip"), true, std::nullopt};
        // Each case gets a new controller, tunnel and region UI, so a selection or UI event from
        // one case can't satisfy or spoil the checks of the next.
        NodeController nodes(nodeDeps(root()), fakeEnvironment(root(), tunnel, ui, admin));
        sim->setFixture(QStringLiteral("nodes"), listOf({first, second}));
        runTask(nodes.fetchNodeList(false, std::nullopt, true));
        const auto eventCount = selectEvents();
        {
            NodeListState state(deps(nodes));
            QVariantList shown;
            collectNodeRows(state.rows(QStringLiteral("free")), shown);
            ASSERT_EQ(shown.size(), 2);
            // This map is a copy taken before the list changes, so it goes on describing the first
            // node, as a row already on screen would.
            const QVariantMap row = shown.first().toMap();
            ASSERT_EQ(row.value("title").toString(), QStringLiteral("Node 0"));

            sim->setFixture(QStringLiteral("nodes"), listOf(c.after));
            runTask(nodes.fetchNodeList(false, std::nullopt, true));
            QVariantList rebuilt;
            collectNodeRows(state.rows(QStringLiteral("free")), rebuilt);
            // Confirms that the screen already shows the new list before the press; otherwise the
            // press would only meet the old one.
            ASSERT_EQ(rebuilt.size(), c.after.size());

            state.pickNode(QStringLiteral("free"), QStringLiteral("us"), row.value("node").toMap());
            if (c.tested) {
                // The region test goes on after pickNode returns, so the wait needs both a
                // selection and the end of the test.
                ASSERT_TRUE(waitUntil([&] { return nodes.selection() && !nodes.regionTestRunning(); }));
                EXPECT_EQ(nodes.selection()->selected->host.value_or(QString()), sim::SimNodeSet::hostName(*c.tested));
                EXPECT_EQ(selectEvents(), eventCount + 1);
            } else {
                // Checked without waiting: a refused press must leave no test running, no UI
                // event, no selection and no analytics event by the time pickNode returns.
                EXPECT_FALSE(nodes.regionTestRunning());
                EXPECT_TRUE(ui->events.isEmpty()) << ui->events.join(',').toStdString();
                EXPECT_FALSE(nodes.selection());
                EXPECT_EQ(selectEvents(), eventCount);
            }
        }
        // The region fetches that follow a list outlive the call that started them.
        waitUntil([&] {
            // The controller is local to this iteration, so both region fetches have to end before
            // it is destroyed.
            return !root().api.freshness().inFlight(QStringLiteral("node_regions")) &&
                   !root().api.freshness().inFlight(QStringLiteral("node_regions_misc"));
        });
    }
}
