/*
 * Spreads probe connections over a limited number of worker threads and ends them together. next()
 * hands out a thread, adopt() and handBack() bracket a socket's time on it, and stop() schedules
 * the leftover sockets for deletion before it joins the threads.
 */
#include "app/connection/probethreads.h"

#include <QObject>
#include <QThread>

#include <algorithm>

namespace vesk {

ProbeThreads::ProbeThreads(int count)
    : m_count(count > 0 ? count : std::clamp(QThread::idealThreadCount(), 1, 8)) {}

ProbeThreads::~ProbeThreads() { stop(); }

QThread *ProbeThreads::next() {
    if (m_stopped) return nullptr;
    if (m_threads.size() < m_count) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("node probes"));
        thread->start();
        m_threads << thread;
        return thread;
    }
    // Reached once the list is full: with m_count 3 the first three calls create threads and the
    // fourth returns the first again.
    QThread *thread = m_threads.at(m_turn);
    m_turn = (m_turn + 1) % int(m_threads.size());
    return thread;
}

void ProbeThreads::adopt(QObject *socket) { m_out.insert(socket); }

void ProbeThreads::handBack(QObject *socket) {
    m_out.remove(socket);
    socket->deleteLater();
}

void ProbeThreads::stop() {
    if (m_stopped) return;
    m_stopped = true;
    // A finishing thread deletes what waits for deleteLater, on that thread.
    for (QObject *socket : std::as_const(m_out)) socket->deleteLater();
    m_out.clear();
    for (QThread *thread : std::as_const(m_threads)) {
        thread->quit();
        // Destroying a QThread that still runs is fatal, so its end is awaited first.
        thread->wait();
        delete thread;
    }
    m_threads.clear();
}

} // namespace vesk
