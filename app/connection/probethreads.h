#pragma once
#include <QList>

#include <memory>

class QThread;

namespace vesk {

// A few threads with event loops of their own, on which node probes run
// their connections: a region test opens many TLS handshakes at once, and
// each costs enough CPU to hold up the user interface and, one after the
// other, to delay the slowest node's answer by all the others' work.
// Threads start when first asked for; they stop when the last holder lets go.
class ProbeThreads {
public:
    explicit ProbeThreads(int count = 0); // 0: one per processor core, at most 8
    ~ProbeThreads();
    ProbeThreads(const ProbeThreads &) = delete;
    ProbeThreads &operator=(const ProbeThreads &) = delete;

    // The thread for the next connection, in turn.
    QThread *next();

private:
    int m_count;
    int m_turn = 0;
    QList<QThread *> m_threads;
};

} // namespace vesk
