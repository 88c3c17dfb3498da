/*
 * Checks how server nodes and the saved node selection are read from JSON, written back and
 * compared. Where every field matters, nodes are compared through their written JSON, because ==
 * looks only at id, host, ip and port and would miss the rest. The last test takes a selection
 * through the secure store and back, then clears it.
 */
#include "app/connection/nodeselection.h"
#include "app/tunnel/servernode.h"

#include "app/foundation/securevaluestore.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vesk;

namespace {
// Text that is not a JSON object gives an empty object, so a slip in a case's text shows up as a
// node without values, not as a parse error.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
std::optional<QString> text(const char *s) { return QString::fromUtf8(s); }
} // namespace

TEST(ServerNode, ReadsEveryFieldWithItsRule) {
    struct Case {
        const char *name;
        const char *json;
        std::optional<QString> defaultType;
        ServerNode expected;
        std::optional<QString> expectedName;
    };
    // The node with every field set. The nodes derived from it change only the fields their case
    // is about, so each difference below stands for one reading rule.
    ServerNode full;
    full.type = text("vip");
    full.id = text("7");
    full.name = text("Tokyo 1");
    full.host = text("n7.example.net");
    full.ip = text("203.0.113.7");
    full.statusIp = text("203.0.113.70");
    full.port = text("443");
    full.region = text("jp");
    full.provider = text("acme");
    full.maxOnline = 120;
    full.ipv6Enabled = true;
    full.disabled = false;
    full.probeStamp = 1700000000123;

    ServerNode fromList = full; // numbers as JSON numbers, type from the tier key, status ip falls back
    // That case has no "type" in its JSON, so the default type passed to the reader is used.
    fromList.type = text("free");
    fromList.statusIp = fromList.ip;
    // 99.9 is cut to 99, not rounded to 100.
    fromList.maxOnline = 99;
    // The text "yes" does not count as true.
    fromList.ipv6Enabled = false;
    fromList.disabled = true;
    // "12.5" is not a whole number, so the stamp stays empty instead of becoming 12.
    fromList.probeStamp.reset();

    ServerNode badCount = full; // "abc" is no number: 0, and the reading goes on
    badCount.maxOnline = 0;

    // Left wholly at its defaults: id, host and port are fine in that case's JSON, yet none of
    // them is kept.
    ServerNode numericType; // a number as "type" ends the reading at once
    // An infinite count stops the reading at max_online. The fields before it are kept, with the
    // status ip taken from ip, while ipv6_enable, disable and ms are in the JSON but stay at their
    // defaults here.
    ServerNode infiniteCount;
    infiniteCount.type = text("vip");
    infiniteCount.id = text("7");
    infiniteCount.name = text("Tokyo 1");
    infiniteCount.host = text("n7.example.net");
    infiniteCount.ip = text("203.0.113.7");
    infiniteCount.statusIp = text("203.0.113.7");
    infiniteCount.port = text("443");
    infiniteCount.region = text("jp");
    infiniteCount.provider = text("acme");

    const Case cases[] = {
        {"all texts",
         R"({"type":"vip","id":"7","name":"Tokyo 1","host":"n7.example.net","ip":"203.0.113.7","status_ip":"203.0.113.70",
             "port":"443","region":"jp","provider":"acme","max_online":"120","ipv6_enable":"true","disable":"false","ms":"1700000000123"})",
         text("free"), full, text("Tokyo 1")},
        {"numbers and booleans",
         R"({"id":7,"name":"Tokyo 1","host":"n7.example.net","ip":"203.0.113.7","status_ip":"","port":443,"region":"jp",
             "provider":"acme","max_online":99.9,"ipv6_enable":"yes","disable":true,"ms":"12.5"})",
         text("free"), fromList, text("Tokyo 1")},
        {"max online not a number",
         R"({"type":"vip","id":"7","name":"Tokyo 1","host":"n7.example.net","ip":"203.0.113.7","status_ip":"203.0.113.70",
             "port":"443","region":"jp","provider":"acme","max_online":"abc","ipv6_enable":true,"disable":false,"ms":1700000000123})",
         text("free"), badCount, text("Tokyo 1")},
        {"type is a number", R"({"type":3,"id":"7","name":"Tokyo 1","host":"h","ip":"1.2.3.4","port":"443","ipv6_enable":true})",
         text("free"), numericType, std::nullopt},
        {"max online infinite",
         R"({"type":"vip","id":"7","name":"Tokyo 1","host":"n7.example.net","ip":"203.0.113.7","port":"443","region":"jp",
             "provider":"acme","max_online":"Infinity","ipv6_enable":true,"disable":true,"ms":5})",
         std::nullopt, infiniteCount, text("Tokyo 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ServerNode node = serverNodeFromJson(parse(c.json), c.defaultType);
        // Compared as JSON so that a difference in any written field fails the case; == would pass
        // with a wrong region or count.
        EXPECT_EQ(serverNodeToJson(node), serverNodeToJson(c.expected));
        EXPECT_EQ(node.name, c.expectedName);
    }
}

TEST(ServerNode, SameNodeByIdHostIpAndPortOnly) {
    ServerNode a = serverNodeFromJson(parse(R"({"id":"1","host":"h","ip":"1.1.1.1","port":"443","name":"A","region":"us"})"));
    // Name, region and max_online differ from a, and the two are still the same node.
    ServerNode b = serverNodeFromJson(parse(R"({"id":"1","host":"h","ip":"1.1.1.1","port":"443","name":"B","region":"de","max_online":4})"));
    EXPECT_EQ(a, b);
    // Each text changes or drops just one of the four fields that count. The last has no id at
    // all, which is not the same as id "1".
    for (const char *other : {R"({"id":"2","host":"h","ip":"1.1.1.1","port":"443"})", R"({"id":"1","host":"x","ip":"1.1.1.1","port":"443"})",
                              R"({"id":"1","host":"h","ip":"1.1.1.2","port":"443"})", R"({"id":"1","host":"h","ip":"1.1.1.1","port":"80"})",
                              R"({"host":"h","ip":"1.1.1.1","port":"443"})"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(a, serverNodeFromJson(parse(other)));
    }
}

TEST(ServerNode, WritesThirteenKeysInOrder) {
    const ServerNode node = serverNodeFromJson(
        parse(R"({"type":"vip","id":"7","host":"h","ip":"1.2.3.4","port":"443","max_online":"120","ipv6_enable":true,"ms":1700000000123})"));
    // The bytes are compared, so the order of the keys counts as well. Missing texts are written
    // as null and not left out, status_ip is filled from ip, the text "120" comes out as a number
    // and a missing disable as false.
    EXPECT_EQ(serverNodeToJson(node),
              QByteArray(R"({"type":"vip","id":"7","name":null,"host":"h","ip":"1.2.3.4","status_ip":"1.2.3.4","port":"443",)"
                         R"("region":null,"provider":null,"max_online":120,"ipv6_enable":true,"disable":false,"ms":1700000000123})"));
}

TEST(NodeSelection, SavedFormReadsBackAsTheSameChoice) {
    NodeSelection sel;
    sel.type = QStringLiteral("vip");
    sel.region = QStringLiteral("jp");
    sel.selected = serverNodeFromJson(parse(R"({"id":"7","host":"h","ip":"1.2.3.4","port":"443","name":"Tokyo","ipv6_enable":"true"})"));
    const QByteArray saved = nodeSelectionToJson(sel);
    // Only the start is checked: type, region and selected in this order, and a null type inside
    // the node, since its JSON named none and no default was given.
    EXPECT_TRUE(saved.startsWith(R"({"type":"vip","region":"jp","selected":{"type":null,"id":"7")")) << saved.constData();

    const std::optional<NodeSelection> back = nodeSelectionFromJson(saved);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->type, sel.type);
    EXPECT_EQ(back->region, sel.region);
    // Compared as JSON because == would not notice a lost name or IPv6 flag.
    EXPECT_EQ(serverNodeToJson(back->selected), serverNodeToJson(sel.selected));
    EXPECT_FALSE(back->selected.type); // a restored node keeps no default type

    // Each of these reads as no selection: no text, text that is not JSON, an array, an object
    // without a node, and a node that is not an object.
    for (const char *bad : {"", "not json", "[]", R"({"type":"vip","region":"jp"})", R"({"selected":"x"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(nodeSelectionFromJson(QByteArray(bad)));
    }
}

TEST(NodeSelection, SavedUnderTheNodeKeyAndCleared) {
    vesk::test::TestRoot world;
    SecureValueStore &secure = world->secure;

    NodeSelection sel;
    sel.type = QStringLiteral("free");
    sel.region = QStringLiteral("sg");
    sel.selected = serverNodeFromJson(parse(R"({"id":"3","host":"h3","ip":"1.2.3.3","port":"443"})"));
    // Saving and loading are tasks, so each is run to its end before the next step depends on it.
    vesk::test::runTask(saveNodeSelection(secure, sel));
    // Read directly under the key, which shows where the selection is stored and not only that
    // loading finds it again.
    EXPECT_TRUE(vesk::test::runTask(secure.read(QString::fromLatin1(kNodeSelectionKey))).has_value());
    const std::optional<NodeSelection> back = vesk::test::runTask(loadNodeSelection(secure));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->region, QStringLiteral("sg"));
    EXPECT_EQ(back->selected, sel.selected);

    // Saving an empty optional is how a selection is cleared; loading then finds nothing.
    vesk::test::runTask(saveNodeSelection(secure, std::nullopt));
    EXPECT_FALSE(vesk::test::runTask(loadNodeSelection(secure)));
}
