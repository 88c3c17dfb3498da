#include "nodetestsupport.h"

#include "app/backend/apiclient.h"
#include "app/foundation/logsink.h"
#include "app/foundation/securevaluestore.h"
#include "support/backendtest.h"

#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

class NodeListTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        root().country.setCountryAuto(false);
        root().country.setCountryCode(QStringLiteral("US"));
        tunnel = std::make_shared<FakeTunnel>();
        ui = std::make_shared<FakeRegionUi>();
    }
    void TearDown() override {
        // Region fetches run on after the call that started them; the holders
        // (which the window keeps for good) must outlive them here too.
        waitUntil([&] {
            return !root().api.freshness().inFlight(QStringLiteral("node_regions")) &&
                   !root().api.freshness().inFlight(QStringLiteral("node_regions_misc"));
        });
        QCoreApplication::processEvents();
        made.clear();
        BackendTest::TearDown();
    }

    NodeController *controller() {
        NodeControllerEnvironment env =
            fakeEnvironment(root(), tunnel, ui, NodeAccount{QStringLiteral("tok"), QStringLiteral("vip"), false, std::nullopt});
        made.push_back(std::make_unique<NodeController>(nodeDeps(root()), env));
        return made.back().get();
    }

    bool hasSecure(const QString &key) { return runTask(root().secure.read(key, 0)).has_value(); }

    static QStringList hosts(const QList<NodePtr> &nodes) {
        QStringList out;
        for (const auto &n : nodes) out << n->host.value_or(QString());
        return out;
    }

    std::vector<std::unique_ptr<NodeController>> made;
    std::shared_ptr<FakeTunnel> tunnel;
    std::shared_ptr<FakeRegionUi> ui;
};

} // namespace

TEST_F(NodeListTest, ListIsFiledIntoTiersStoredAndFollowedByRegionNamesAndWeights) {
    // The flag set has every region of the list but "sg" ("tw" shows the "cn" flag).
    for (const char *code : {"us", "jp", "cn", "de", "gb"})
        world->flags->flags.insert(QString::fromLatin1(code).toUpper(),
                                   QUrl::fromLocalFile(QStringLiteral("/flags/%1.png").arg(QLatin1String(code))));
    auto c = controller();
    runTask(c->fetchNodeList());

    const auto &enabled = c->enabledTiers();
    EXPECT_EQ(hosts(enabled.value(QStringLiteral("free")).value(QStringLiteral("us"))),
              (QStringList{QStringLiteral("n1.nodes.vesk.test"), QStringLiteral("n2.nodes.vesk.test")}));
    EXPECT_EQ(enabled.value(QStringLiteral("free")).value(QStringLiteral("jp")).size(), 1);
    EXPECT_FALSE(enabled.value(QStringLiteral("regular")).contains(QStringLiteral("tw")));
    // Only the JSON value true files a node under the disabled tiers.
    EXPECT_EQ(hosts(c->disabledTiers().value(QStringLiteral("regular")).value(QStringLiteral("tw"))),
              QStringList{QStringLiteral("n6.nodes.vesk.test")});
    const NodePtr gb = enabled.value(QStringLiteral("vip")).value(QStringLiteral("gb")).first();
    EXPECT_TRUE(gb->ipv6Enabled);
    EXPECT_EQ(gb->type, QStringLiteral("vip")); // the tier key stands in for a missing type
    EXPECT_EQ(c->regions().size(), 7);
    // A region the flag set lacks shows the brand flag.
    EXPECT_EQ(c->failedFlags(), QSet<QString>{QStringLiteral("sg")});
    const QString brandFlag = QStringLiteral("qrc:/") + runTask(root().brand.load(QStringLiteral("assets/images/alias/{{source}}/flag.png")));
    EXPECT_EQ(brandFlag, QStringLiteral("qrc:/assets/images/alias/marvet/flag.png"));
    const struct {
        const char *region;
        const char *picture;
    } pictures[] = {
        {"sg", nullptr}, {"jp", "file:///flags/jp.png"}, {"us_west", "file:///flags/us.png"}, {"tw", "file:///flags/cn.png"},
    };
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.region);
        EXPECT_EQ(c->flagAsset(QString::fromLatin1(p.region)), p.picture ? QString::fromLatin1(p.picture) : brandFlag);
    }
    // A flag picture that would not load shows the brand flag from then on;
    // the views hear of it once.
    int notified = 0;
    QObject watcher;
    QObject::connect(c, &NodeController::changed, &watcher, [&] { ++notified; });
    c->markFlagFailed(QStringLiteral("JP"));
    c->markFlagFailed(QStringLiteral("jp_2"));
    EXPECT_EQ(c->flagAsset(QStringLiteral("jp")), brandFlag);
    EXPECT_EQ(notified, 1);

    // The request carried the token, the user type and the country.
    bool asked = false;
    for (const auto &r : sim->requests()) {
        if (r.target.contains(QLatin1String("cmd=nodev2&token=tok&utype=vip&country_code=US"))) asked = true;
    }
    EXPECT_TRUE(asked);

    // The answer is kept for the next start without a backend.
    ASSERT_TRUE(waitUntil([&] { return hasSecure(QStringLiteral("nodes")); }));
    const auto stored = runTask(root().secure.readJson(QStringLiteral("nodes")));
    ASSERT_TRUE(stored && stored->isObject());
    EXPECT_TRUE(stored->toObject().contains(QStringLiteral("free")));

    // Region names per language and weights follow without being awaited.
    ASSERT_TRUE(waitUntil([&] { return c->regionNames().value(QStringLiteral("en")).size() == 7 && !c->regionWeights().isEmpty(); }));
    // With a saved copy, the other language is fetched to the same region set.
    runTask(c->fetchRegionNames(std::nullopt, QStringLiteral("en"), true));
    ASSERT_TRUE(waitUntil([&] { return c->regionNames().value(QStringLiteral("zh_hans")).size() == 7; }));
    EXPECT_EQ(c->regionNames().value(QStringLiteral("en")).value(QStringLiteral("us")), QStringLiteral("United States"));
    EXPECT_EQ(c->regionNames().value(QStringLiteral("zh_hans")).value(QStringLiteral("us")), QStringLiteral("美国"));
    struct Weight {
        const char *region;
        qint64 weight;
    } weights[] = {{"us", 100}, {"sg", 70}, {"tw", 0}, {"de", 0}};
    for (const auto &w : weights) {
        SCOPED_TRACE(w.region);
        EXPECT_EQ(c->regionWeights().value(QString::fromUtf8(w.region), -1), w.weight);
    }
}

TEST_F(NodeListTest, StoredListStandsInOnlyWhileNoHostIsChosen) {
    // Saved from an earlier run: one free node in "fr".
    const QByteArray saved = R"({"free":[{"id":"s1","host":"s1.nodes.vesk.test","ip":"127.0.0.1","port":"1","region":"fr"}]})";
    runTask(root().secure.write(QStringLiteral("nodes"), QString::fromUtf8(saved)));
    sim::Fault down;
    down.close = true;
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=nodev2"), down);
    struct Case {
        const char *name;
        bool hostChosen;
        QStringList regions;
    } cases[] = {
        {"no host chosen: the saved copy", false, {QStringLiteral("fr")}},
        {"host chosen: the tables stay as they were", true, {}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        root().hosts.setHostChosen(cs.hostChosen);
        auto c = controller();
        runTask(c->fetchNodeList());
        EXPECT_EQ(c->regions(), cs.regions);
        EXPECT_FALSE(root().api.freshness().inFlight(QStringLiteral("node_list")));
    }
}

// What the holder logs of a failed fetch names the failure, never the
// request: its address carries the user's token and the signature.
TEST_F(NodeListTest, AFailedFetchLogsNoAddress) {
    QStringList logged;
    createLogger();
    setLogObserver([&](const QString &line) { logged << line; });
    for (const sim::Fault fault : {sim::Fault{.close = true}, sim::Fault{.garbage = true}}) {
        sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=nodev2"), fault);
        runTask(controller()->fetchNodeList());
    }
    setLogObserver({});
    bool reported = false;
    for (const QString &line : logged) {
        reported = reported || line.startsWith(QLatin1String("Node list not refreshed"));
        for (const char *secret : {"token=", "sign=", "/light/dispatch"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
    EXPECT_TRUE(reported);
}

TEST_F(NodeListTest, SelectionIsSavedRestoredAndCheckedAgainstTheList) {
    auto c = controller();
    runTask(c->fetchNodeList());
    const NodePtr n1 = c->enabledTiers().value(QStringLiteral("free")).value(QStringLiteral("us")).first();
    ASSERT_TRUE(runTask(c->selectNode(QStringLiteral("free"), QStringLiteral("us"), n1)));
    ASSERT_TRUE(waitUntil([&] { return hasSecure(QStringLiteral("node")); }));
    EXPECT_EQ(tunnel->calls, QStringList{QStringLiteral("endpoint:n1.nodes.vesk.test")});

    // A new holder reads the saved choice back (no list yet: kept as it is).
    auto again = controller();
    runTask(again->restoreSelectedNode());
    ASSERT_TRUE(again->selection().has_value());
    EXPECT_EQ(*again->selection()->selected, *n1);

    // A list without that region drops the choice and its saved value.
    QJsonObject nodes = QJsonDocument::fromJson(R"({"status":"ok","node":{"free":[{"id":"x","host":"x.nodes.vesk.test","ip":"127.0.0.1","port":"1","region":"jp"}]}})").object();
    sim->setFixture(QStringLiteral("nodes"), nodes);
    runTask(again->fetchNodeList(false, std::nullopt, true));
    EXPECT_FALSE(again->selection().has_value());
    ASSERT_TRUE(waitUntil([&] { return !hasSecure(QStringLiteral("node")); }));
}


// An item the tables cannot file is passed over: the rest of the list is
// filed, the region set and the selection follow it, and the saved copy is
// what the tables hold, so a start without a backend files the same nodes.
TEST_F(NodeListTest, AnItemWithoutARegionIsSkippedAndTheRestFiledAndSaved) {
    auto c = controller();
    runTask(c->fetchNodeList());
    const NodePtr sg = c->enabledTiers().value(QStringLiteral("regular")).value(QStringLiteral("sg")).first();
    ASSERT_TRUE(runTask(c->selectNode(QStringLiteral("regular"), QStringLiteral("sg"), sg)));

    const QJsonObject nodes = QJsonDocument::fromJson(R"({"status":"ok","node":{
        "free":[{"id":"a","host":"a.nodes.vesk.test","ip":"127.0.0.1","port":"1","region":"us"},
                {"id":"b","host":"b.nodes.vesk.test","ip":"127.0.0.1","port":"2"},
                {"id":"c","host":"c.nodes.vesk.test","ip":"127.0.0.1","port":"3","region":7},
                {"id":"d","host":"d.nodes.vesk.test","ip":"127.0.0.1","port":"4","region":"jp"}],
        "regular":[{"id":"e","host":"e.nodes.vesk.test","ip":"127.0.0.1","port":"5","region":"us_west"}]}})").object();
    sim->setFixture(QStringLiteral("nodes"), nodes);
    runTask(c->fetchNodeList(false, std::nullopt, true));

    const auto expectFiled = [&](NodeController *holder) {
        EXPECT_EQ(hosts(holder->enabledTiers().value(QStringLiteral("free")).value(QStringLiteral("us"))),
                  QStringList{QStringLiteral("a.nodes.vesk.test")});
        EXPECT_EQ(hosts(holder->enabledTiers().value(QStringLiteral("free")).value(QStringLiteral("jp"))),
                  QStringList{QStringLiteral("d.nodes.vesk.test")});
        EXPECT_EQ(hosts(holder->enabledTiers().value(QStringLiteral("regular")).value(QStringLiteral("us_west"))),
                  QStringList{QStringLiteral("e.nodes.vesk.test")});
        EXPECT_EQ(holder->regions(), (QStringList{QStringLiteral("us"), QStringLiteral("jp"), QStringLiteral("us_west")}));
    };
    expectFiled(c);
    EXPECT_TRUE(c->enabledTiers().value(QStringLiteral("vip")).isEmpty());
    // The selection was checked against the new list, which has no "sg".
    EXPECT_FALSE(c->selection().has_value());

    // The saved copy holds the filed items only.
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = runTask(root().secure.readJson(QStringLiteral("nodes")));
        return stored && stored->toObject().value(QStringLiteral("free")).toArray().size() == 2;
    }));
    const auto stored = runTask(root().secure.readJson(QStringLiteral("nodes")));
    EXPECT_EQ(stored->toObject().toVariantMap(), c->rawNodes());

    // A start without a backend files the saved copy the same way.
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=nodev2"), sim::Fault{.close = true});
    root().hosts.setHostChosen(false);
    auto offline = controller();
    runTask(offline->fetchNodeList());
    expectFiled(offline);
}
