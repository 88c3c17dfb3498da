/*
 * Runs several SimBackend hosts and changes how each one treats its heartbeat path. The
 * constructor starts the hosts and records their URLs in the same order, so an index means the
 * same host in both lists. setBehaviour takes the port from the recorded URL, which lets a host go
 * down and come back under the same address.
 */
#include "sim/backend/simhostfarm.h"

#include <QJsonObject>
#include <QUrl>

namespace vesk::sim {

SimHostFarm::SimHostFarm(int count, bool tls) : m_tls(tls) {
    for (int i = 0; i < count; ++i) {
        auto host = std::make_unique<SimBackend>();
        host->setTls(tls);
        host->listen();
        // Read after listen, since the port is not settled before it.
        m_urls << host->baseUrl();
        m_hosts.push_back(std::move(host));
    }
}

SimHostFarm::~SimHostFarm() = default;

void SimHostFarm::setBehaviour(int i, HostBehaviour behaviour, int delayMs) {
    const quint16 port = static_cast<quint16>(QUrl(m_urls.at(i)).port());
    if (behaviour == HostBehaviour::Refuse) {
        // Nothing listens on the port any more, so connections are refused.
        m_hosts[i] = std::make_unique<SimBackend>();
        // The new backend stays unbound but needs the TLS setting now, for the listen that a later
        // behaviour change triggers. Its counters start afresh.
        m_hosts[i]->setTls(m_tls);
        return;
    }
    if (m_hosts[i]->port() == 0) {
        m_hosts[i]->listen(port); // back on the same port: the host text stays what it was
    }
    SimBackend &host = *m_hosts.at(i);
    const QString path = QStringLiteral("/light/link");
    // Faults are cleared and the full heartbeat is restored first, so going from NoMark to Answer
    // brings "mark" back.
    host.clearFaults();
    auto fault = [](int delay) {
        Fault f;
        f.delayMs = delay;
        return f;
    };
    host.setFixture(QStringLiteral("heartbeat"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                             {QStringLiteral("mark"), QStringLiteral("vesk")},
                                                             {QStringLiteral("country_code"), QStringLiteral("US")}});
    switch (behaviour) {
    case HostBehaviour::Answer:
        if (delayMs > 0) host.setFault(path, fault(delayMs));
        break;
    case HostBehaviour::NoMark:
        host.setFixture(QStringLiteral("heartbeat"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        if (delayMs > 0) host.setFault(path, fault(delayMs));
        break;
    case HostBehaviour::Html:
        {
            // The fault is set even with a delay of 0, because it carries the page itself.
            Fault f = fault(delayMs);
            f.status = 200;
            f.body = QByteArray("<html><body>blocked</body></html>");
            host.setFault(path, f);
        }
        break;
    case HostBehaviour::Hang:
        {
            // delayMs plays no part here, as no answer is sent.
            Fault f;
            f.hang = true;
            host.setFault(path, f);
        }
        break;
    case HostBehaviour::Refuse:
        break;
    }
}

int SimHostFarm::heartbeats(int i) const { return m_hosts.at(i)->requestCount(QStringLiteral("/light/link")); }

int SimHostFarm::heartbeatsReceived(int i) const { return m_hosts.at(i)->receivedCount(QStringLiteral("/light/link")); }

int SimHostFarm::totalHeartbeats() const {
    int n = 0;
    for (int i = 0; i < size(); ++i) n += heartbeats(i);
    return n;
}

} // namespace vesk::sim
