#include "app/connection/probethreads.h"

#include <QThread>

#include <algorithm>

namespace vesk {

ProbeThreads::ProbeThreads(int count)
    : m_count(count > 0 ? count : std::clamp(QThread::idealThreadCount(), 1, 8)) {}

ProbeThreads::~ProbeThreads() {
    // Connections hand their sockets to deleteLater; a thread that finishes
    // deletes what is still waiting for that.
    for (QThread *thread : std::as_const(m_threads)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

QThread *ProbeThreads::next() {
    if (m_threads.size() < m_count) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("node probes"));
        thread->start();
        m_threads << thread;
        return thread;
    }
    QThread *thread = m_threads.at(m_turn);
    m_turn = (m_turn + 1) % int(m_threads.size());
    return thread;
}

} // namespace vesk
