#include "sim/backend/simbackend.h"
#include "sim/nodes/simnodeset.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

QJsonObject entry(const QString &id, const QString &ip, const QString &port) {
    return {{"id", id}, {"ip", ip}, {"port", port}};
}

// Every "port" of the map's entries, by id.
QHash<QString, QString> portsById(const QJsonObject &nodeMap) {
    QHash<QString, QString> out;
    for (const QJsonValue &tier : nodeMap)
        for (const QJsonValue &item : tier.toArray())
            out.insert(item.toObject().value("id").toString(), item.toObject().value("port").toString());
    return out;
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

// A port someone else holds: the fixed-port start fails on it, the free-port
// start moves aside and says where each node went.
TEST(SimNodeSet, FreePortsAvoidAPortInUse) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const QString taken = QString::number(holder.serverPort());
    const QJsonObject map{
        {"free", QJsonArray{entry("a", "127.0.0.1", taken), entry("remote", "203.0.113.9", "443")}},
        {"vip", QJsonArray{entry("b", "127.0.0.1", taken)}},
    };

    std::vector<std::unique_ptr<sim::SimNode>> fixed;
    EXPECT_FALSE(sim::startFixtureNodes(map, fixed));

    std::vector<std::unique_ptr<sim::SimNode>> nodes;
    const auto moved = sim::startFixtureNodesOnFreePorts(map, nodes);
    ASSERT_TRUE(moved);
    ASSERT_EQ(nodes.size(), 2u);
    const auto ports = portsById(*moved);
    EXPECT_EQ(ports.value("remote"), "443"); // only loopback entries are served and moved
    EXPECT_EQ(ports.value("a"), QString::number(nodes.at(0)->port()));
    EXPECT_EQ(ports.value("b"), QString::number(nodes.at(1)->port()));
    EXPECT_NE(ports.value("a"), taken);
    EXPECT_NE(ports.value("a"), ports.value("b"));
    EXPECT_EQ(sim::fixtureNodePort(*moved, "b"), ports.value("b"));
    EXPECT_TRUE(sim::fixtureNodePort(*moved, "missing").isEmpty());
    for (const auto &node : nodes) EXPECT_TRUE(accepts(node->port()));
}

// Two runs of the shipped node list side by side, as two test runs on one
// machine do: both start, and no port is shared.
TEST(SimNodeSet, ShippedListRunsTwiceSideBySide) {
    sim::SimBackend backend;
    const QJsonObject map = backend.fixtureObject("nodes").value("node").toObject();
    std::vector<std::unique_ptr<sim::SimNode>> first, second;
    const auto a = sim::startFixtureNodesOnFreePorts(map, first);
    const auto b = sim::startFixtureNodesOnFreePorts(map, second);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    QSet<QString> seen;
    for (const auto *ports : {&a.value(), &b.value()})
        for (const QString &port : portsById(*ports)) seen.insert(port);
    EXPECT_EQ(seen.size(), qsizetype(first.size() + second.size()));
}

} // namespace
} // namespace vesk::test
