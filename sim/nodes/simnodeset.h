#pragma once
#include "sim/nodes/simnode.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::sim {

// A handful of simulated nodes started together, each with its own script.
class SimNodeSet {
public:
    SimNodeSet() = default;
    // Starts count nodes; script(i) says how node i answers.
    bool start(int count, const std::function<NodeScript(int)> &script = {});

    int size() const { return int(m_nodes.size()); }
    SimNode &node(int i) { return *m_nodes.at(size_t(i)); }

    // Node i's host name: "n<i>.nodes.vesk.test".
    static QString hostName(int i);
    // Node i as the node list describes it (id, name, host, ip, port, region).
    QJsonObject nodeJson(int i, const QString &region) const;
    // The same for node i listening on port, wherever it runs.
    static QJsonObject nodeJson(int i, quint16 port, const QString &region);

    int totalConnections() const;

private:
    std::vector<std::unique_ptr<SimNode>> m_nodes;
};

// Starts one node for each entry of a node list fixture (a "node" map of tier
// lists) whose ip is 127.0.0.1, on the port the entry names.
bool startFixtureNodes(const QJsonObject &nodeMap, std::vector<std::unique_ptr<SimNode>> &out);

// The same nodes, each on a free port instead of the one its entry names, so
// that runs side by side on one machine never contend for a port. Returns the
// node map with the ports listened on written into its entries, for the
// backend to hand out; none when a node could not listen.
std::optional<QJsonObject> startFixtureNodesOnFreePorts(const QJsonObject &nodeMap,
                                                        std::vector<std::unique_ptr<SimNode>> &out);

// The port of the entry with this id in a node map; empty when there is none.
QString fixtureNodePort(const QJsonObject &nodeMap, const QString &id);

} // namespace vesk::sim
