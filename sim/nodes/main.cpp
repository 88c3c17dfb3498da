// Serves the simulated nodes of a node list fixture until killed:
//   vesk-sim-nodes sim/data/nodes.json
#include "sim/nodes/simnodeset.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Exits with 2 on wrong usage and 1 when the fixture cannot be read or a port cannot be opened.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vesk-sim-nodes <node list fixture>\n");
        return 2;
    }
    QFile f(args.at(1));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    // Owns the nodes, so it has to live until exec() returns; destroying a node closes its port.
    std::vector<std::unique_ptr<vesk::sim::SimNode>> nodes;
    if (!vesk::sim::startFixtureNodes(root.value(QStringLiteral("node")).toObject(), nodes)) {
        std::fprintf(stderr, "cannot listen on a fixture port\n");
        return 1;
    }
    for (const auto &n : nodes) std::printf("node listening on 127.0.0.1:%u\n", unsigned(n->port()));
    // Lets a process reading through a pipe see the ports at once, not when the buffer fills.
    std::fflush(stdout);
    return app.exec();
}
