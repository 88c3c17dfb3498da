/*
 * Starts groups of local TLS nodes, either a counted set with one script per index or one node for
 * each usable loopback entry of a node map. Both fixture starters go through one helper that works
 * on a copy of the map, so the caller's map keeps its ports. Started nodes belong to the vector
 * they are put into and live as long as it holds them. A node that cannot listen ends the run at
 * once, and the nodes started before it stay in the vector.
 */
#include "sim/nodes/simnodeset.h"

#include <QJsonArray>

namespace vesk::sim {

// Nodes are added behind those already held, so script(i) and node(i) speak of the same node only
// when the set was empty before the call.
bool SimNodeSet::start(int count, const std::function<NodeScript(int)> &script) {
    for (int i = 0; i < count; ++i) {
        auto node = std::make_unique<SimNode>(script ? script(i) : NodeScript{});
        if (!node->start()) return false;
        m_nodes.push_back(std::move(node));
    }
    return true;
}

QString SimNodeSet::hostName(int i) { return QStringLiteral("n%1.nodes.vesk.test").arg(i); }

QJsonObject SimNodeSet::nodeJson(int i, const QString &region) const {
    // An index outside the set throws std::out_of_range; a negative i becomes a huge size_t and
    // ends the same way.
    return nodeJson(i, m_nodes.at(size_t(i))->port(), region);
}

QJsonObject SimNodeSet::nodeJson(int i, quint16 port, const QString &region) {
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("n%1").arg(i)},
        {QStringLiteral("name"), QStringLiteral("Node %1").arg(i)},
        {QStringLiteral("host"), hostName(i)},
        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QString::number(port)},
        {QStringLiteral("region"), region},
    };
}

int SimNodeSet::totalConnections() const {
    int n = 0;
    for (const auto &node : m_nodes) n += node->connections();
    return n;
}

namespace {

// Starts a node for each loopback entry of the map, on the entry's port or on
// a free one, and writes the port listened on back into the entry.
bool startEntries(QJsonObject &nodeMap, bool keepPorts, std::vector<std::unique_ptr<SimNode>> &out) {
    for (auto tier = nodeMap.begin(); tier != nodeMap.end(); ++tier) {
        QJsonArray entries = tier.value().toArray();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QJsonObject o = entries.at(i).toObject();
            if (o.value(QStringLiteral("ip")).toString() != QStringLiteral("127.0.0.1")) continue;
            bool ok = false;
            const uint port = o.value(QStringLiteral("port")).toString().toUInt(&ok, 10);
            // The port has to be decimal text from 1 to 65535. An entry with "0", "65536" or a
            // JSON number is skipped without an error, even when a free port would be used anyway.
            if (!ok || port == 0 || port > 65535) continue;
            auto node = std::make_unique<SimNode>();
            if (!node->start(keepPorts ? quint16(port) : quint16(0))) return false;
            o.insert(QStringLiteral("port"), QString::number(node->port()));
            // The object and the array are both copies, so the new port reaches the map only by
            // going back into the array here and from there into the tier.
            entries.replace(i, o);
            out.push_back(std::move(node));
        }
        tier.value() = entries;
    }
    return true;
}

} // namespace

bool startFixtureNodes(const QJsonObject &nodeMap, std::vector<std::unique_ptr<SimNode>> &out) {
    QJsonObject copy = nodeMap;
    return startEntries(copy, true, out);
}

std::optional<QJsonObject> startFixtureNodesOnFreePorts(const QJsonObject &nodeMap,
                                                        std::vector<std::unique_ptr<SimNode>> &out) {
    QJsonObject moved = nodeMap;
    if (!startEntries(moved, false, out)) return std::nullopt;
    return moved;
}

QString fixtureNodePort(const QJsonObject &nodeMap, const QString &id) {
    for (const QJsonValue &tier : nodeMap)
        for (const QJsonValue &item : tier.toArray())
            if (item.toObject().value(QStringLiteral("id")).toString() == id)
                return item.toObject().value(QStringLiteral("port")).toString();
    return {};
}

} // namespace vesk::sim
