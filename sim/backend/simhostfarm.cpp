#include "sim/backend/simhostfarm.h"

#include <QJsonObject>

namespace vesk::sim {

SimHostFarm::SimHostFarm(int count, bool tls) : m_tls(tls) {
    for (int i = 0; i < count; ++i) {
        auto host = std::make_unique<SimBackend>();
        host->setTls(tls);
        host->listen();
        m_urls << host->baseUrl();
        m_hosts.push_back(std::move(host));
    }
}

SimHostFarm::~SimHostFarm() = default;

void SimHostFarm::setBehaviour(int i, HostBehaviour behaviour, int delayMs) {
    SimBackend &host = *m_hosts.at(i);
    const QString path = QStringLiteral("/light/link");
    host.clearFaults();
    host.setFixture(QStringLiteral("heartbeat"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                             {QStringLiteral("mark"), QStringLiteral("vesk")},
                                                             {QStringLiteral("country_code"), QStringLiteral("US")}});
    switch (behaviour) {
    case HostBehaviour::Answer:
        if (delayMs > 0) host.setFault(path, Fault{.delayMs = delayMs});
        break;
    case HostBehaviour::NoMark:
        host.setFixture(QStringLiteral("heartbeat"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        if (delayMs > 0) host.setFault(path, Fault{.delayMs = delayMs});
        break;
    case HostBehaviour::Html:
        host.setFault(path, Fault{.status = 200, .body = QByteArray("<html><body>blocked</body></html>"), .delayMs = delayMs});
        break;
    case HostBehaviour::Hang:
        host.setFault(path, Fault{.hang = true});
        break;
    case HostBehaviour::Refuse:
        host.setFault(path, Fault{.close = true});
        break;
    }
}

int SimHostFarm::heartbeats(int i) const { return m_hosts.at(i)->requestCount(QStringLiteral("/light/link")); }

int SimHostFarm::totalHeartbeats() const {
    int n = 0;
    for (int i = 0; i < size(); ++i) n += heartbeats(i);
    return n;
}

} // namespace vesk::sim
