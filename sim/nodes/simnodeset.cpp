#include "sim/nodes/simnodeset.h"

#include <QJsonArray>

namespace vesk::sim {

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
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("n%1").arg(i)},
        {QStringLiteral("name"), QStringLiteral("Node %1").arg(i)},
        {QStringLiteral("host"), hostName(i)},
        {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QString::number(m_nodes.at(size_t(i))->port())},
        {QStringLiteral("region"), region},
    };
}

int SimNodeSet::totalConnections() const {
    int n = 0;
    for (const auto &node : m_nodes) n += node->connections();
    return n;
}

bool startFixtureNodes(const QJsonObject &nodeMap, std::vector<std::unique_ptr<SimNode>> &out) {
    for (auto tier = nodeMap.begin(); tier != nodeMap.end(); ++tier) {
        for (const QJsonValue &item : tier.value().toArray()) {
            const QJsonObject o = item.toObject();
            if (o.value(QStringLiteral("ip")).toString() != QStringLiteral("127.0.0.1")) continue;
            bool ok = false;
            const uint port = o.value(QStringLiteral("port")).toString().toUInt(&ok, 10);
            if (!ok || port == 0 || port > 65535) continue;
            auto node = std::make_unique<SimNode>();
            if (!node->start(quint16(port))) return false;
            out.push_back(std::move(node));
        }
    }
    return true;
}

} // namespace vesk::sim
