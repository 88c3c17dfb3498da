#pragma once
#include "app/connection/probetrust.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace vesk {

class ProbeSocket;
class ProbeThreads;

// The outcome of one stage of a probe connection: empty when it worked,
// otherwise the failure text.
struct ProbeStage {
    bool ok = false;
    QString error;
    bool addressUnavailable = false; // the local address could not be assigned
};

// One raw TLS connection to a node, driven stage by stage (TCP connect, TLS
// handshake, request and reply) so the caller can check between stages
// whether a newer probe has taken over. Every stage ends within its bound.
// Given probe threads, the socket works on one of them and only the stages'
// outcomes come back to the caller's thread.
class ProbeConnection : public QObject {
    Q_OBJECT
public:
    explicit ProbeConnection(std::shared_ptr<ProbeThreads> threads = {}, QObject *parent = nullptr);
    ~ProbeConnection() override;

    QCoro::Task<ProbeStage> connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound);
    QCoro::Task<ProbeStage> handshake(const ProbeTrust &trust, const QString &serverName, std::chrono::milliseconds bound);
    // Sends the request and reads until the peer closes, at most maxBytes.
    QCoro::Task<ProbeStage> exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes);
    QByteArray reply() const { return m_reply; }

    void close();

Q_SIGNALS:
    void stageDone();

private:
    // Runs the call on the socket's thread and waits for the stage's end.
    template <typename Call> QCoro::Task<ProbeStage> runStage(Call call);
    void stageEnded(bool ok, const QString &error, bool addressUnavailable, const QByteArray &reply);

    std::shared_ptr<ProbeThreads> m_threads;
    // Cleared when stopping threads delete it; read on this thread only after
    // they have ended.
    QPointer<ProbeSocket> m_socket;
    bool m_ownThread = true;
    std::optional<ProbeStage> m_result;
    QByteArray m_reply;
};

} // namespace vesk
