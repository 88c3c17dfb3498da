#pragma once
#include "sim/backend/simbackend.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace vesk::sim {

// How one simulated host treats its heartbeat.
enum class HostBehaviour {
    Answer,       // the heartbeat fixture, "mark" included
    NoMark,       // 200 with a JSON object that lacks "mark"
    Html,         // 200 with an HTML page
    Hang,         // accepts the connection and never answers
    Refuse,       // nothing listens on its port
};

// Several backend hosts on loopback, each on its own port and each with its
// own scripted heartbeat.
class SimHostFarm {
public:
    // `tls` serves HTTPS with the test authority's certificate.
    explicit SimHostFarm(int count, bool tls = false);
    ~SimHostFarm();

    int size() const { return static_cast<int>(m_hosts.size()); }
    SimBackend &host(int i) { return *m_hosts.at(i); }
    QString baseUrl(int i) const { return m_urls.at(i); }
    QStringList baseUrls() const { return m_urls; }

    // Applies to the host's next heartbeats; `delayMs` delays an answer.
    void setBehaviour(int i, HostBehaviour behaviour, int delayMs = 0);
    // Heartbeats the host has received since its last behaviour change to or
    // from Refuse (a refusing host receives none).
    int heartbeats(int i) const;
    // Heartbeats that reached host i, answered or not yet.
    int heartbeatsReceived(int i) const;
    int totalHeartbeats() const;

private:
    std::vector<std::unique_ptr<SimBackend>> m_hosts;
    QStringList m_urls;
    bool m_tls;
};

} // namespace vesk::sim
