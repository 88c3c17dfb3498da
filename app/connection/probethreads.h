#pragma once
#include <QList>
#include <QSet>

#include <memory>

class QObject;
class QThread;

namespace vesk {

// A few threads with event loops of their own, on which node probes run
// their connections: a region test opens many TLS handshakes at once, and
// each costs enough CPU to hold up the user interface and, one after the
// other, to delay the slowest node's answer by all the others' work.
// Threads start when first asked for. They stop with their owner, even with
// probes still under way: a probe left waiting must not keep a thread
// running into the application's own teardown.
class ProbeThreads {
public:
    explicit ProbeThreads(int count = 0); // 0: one per processor core, at most 8
    ~ProbeThreads();
    ProbeThreads(const ProbeThreads &) = delete;
    ProbeThreads &operator=(const ProbeThreads &) = delete;

    // The thread for the next connection, in turn; none once stopped.
    QThread *next();
    // A connection's socket, moved to one of the threads: deleted on its
    // thread when handed back, or when the threads stop while it is still out.
    void adopt(QObject *socket);
    void handBack(QObject *socket);
    // Ends the threads and deletes the sockets still out. Called on the
    // thread that asks for threads.
    void stop();

private:
    int m_count;
    int m_turn = 0;
    bool m_stopped = false;
    QList<QThread *> m_threads;
    QSet<QObject *> m_out;
};

} // namespace vesk
