/*
 * Drives a ProbeSocket that may live on another thread and turns its stageEnded signal into
 * awaitable results. Each stage goes through runStage(), which queues the call to the socket and
 * suspends until stageEnded() has stored an outcome and emitted stageDone(). There is one result
 * slot, so stages must run one after another.
 */
#include "app/connection/probeconnection.h"

#include "app/connection/probesocket.h"
#include "app/connection/probethreads.h"

#include <QCoro/QCoroSignal>
#include <QThread>

namespace vesk {

ProbeConnection::ProbeConnection(std::shared_ptr<ProbeThreads> threads, QObject *parent)
    : QObject(parent), m_threads(std::move(threads)), m_socket(new ProbeSocket) {
    QThread *thread = m_threads ? m_threads->next() : nullptr;
    // A caller already on the chosen thread keeps the socket itself, so the destructor can delete
    // it directly instead of handing it back.
    m_ownThread = !thread || thread == QThread::currentThread();
    if (!m_ownThread) {
        m_socket->moveToThread(thread);
        m_threads->adopt(m_socket);
    }
    // Queued even on the same thread, so that an outcome always arrives from
    // the event loop, with its waiter in place.
    connect(m_socket, &ProbeSocket::stageEnded, this, &ProbeConnection::stageEnded, Qt::QueuedConnection);
}

ProbeConnection::~ProbeConnection() {
    if (!m_socket) return; // gone with stopped threads
    disconnect(m_socket, nullptr, this, nullptr);
    if (m_ownThread) {
        delete m_socket;
        return;
    }
    // Deleted on its own thread, after any call already sent to it.
    QMetaObject::invokeMethod(m_socket, &ProbeSocket::close, Qt::QueuedConnection);
    m_threads->handBack(m_socket);
}

void ProbeConnection::stageEnded(bool ok, const QString &error, bool addressUnavailable, const QByteArray &reply) {
    // The first outcome stands until the waiter has taken it; a later one must not replace what it
    // is about to read.
    if (m_result) return;
    m_result = ProbeStage{ok, error, addressUnavailable};
    m_reply = reply;
    emit stageDone();
}

template <typename Call> QCoro::Task<ProbeStage> ProbeConnection::runStage(Call call) {
    // Drops an outcome that arrived between stages, which would otherwise end this one before it
    // began.
    m_result.reset();
    if (!m_socket) co_return ProbeStage{false, QStringLiteral("Connection closed")};
    QMetaObject::invokeMethod(m_socket, [socket = m_socket.data(), call = std::move(call)] { call(*socket); }, Qt::QueuedConnection);
    while (!m_result) co_await qCoro(this, &ProbeConnection::stageDone);
    ProbeStage out = *m_result;
    m_result.reset();
    co_return out;
}

QCoro::Task<ProbeStage> ProbeConnection::connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound) {
    // No temporaries in the awaited expression (g++ 12 may destroy them twice).
    QCoro::Task<ProbeStage> stage = runStage([address, port, bound](ProbeSocket &s) { s.connectTo(address, port, bound); });
    co_return co_await std::move(stage);
}

QCoro::Task<ProbeStage> ProbeConnection::handshake(const ProbeTrust &trust, const QString &serverName,
                                                   std::chrono::milliseconds bound) {
    // Captured by value, because the call runs later from the socket's event loop, possibly on
    // another thread.
    QCoro::Task<ProbeStage> stage = runStage([trust, serverName, bound](ProbeSocket &s) { s.handshake(trust, serverName, bound); });
    co_return co_await std::move(stage);
}

QCoro::Task<ProbeStage> ProbeConnection::exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes) {
    // Without this, an exchange that finds the socket gone would leave an earlier reply to be
    // read.
    m_reply.clear();
    QCoro::Task<ProbeStage> stage = runStage([request, bound, maxBytes](ProbeSocket &s) { s.exchange(request, bound, maxBytes); });
    co_return co_await std::move(stage);
}

void ProbeConnection::close() {
    // The reply is held in m_reply, not in the socket, so reply() can still be read after closing.
    if (m_socket) QMetaObject::invokeMethod(m_socket, &ProbeSocket::close, Qt::QueuedConnection);
}

} // namespace vesk
