#pragma once
#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vesk {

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
class ProbeConnection : public QObject {
    Q_OBJECT
public:
    explicit ProbeConnection(QObject *parent = nullptr);
    ~ProbeConnection() override;

    QCoro::Task<ProbeStage> connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound);
    QCoro::Task<ProbeStage> handshake(const QSslConfiguration &config, const QString &serverName, std::chrono::milliseconds bound);
    // Sends the request and reads until the peer closes, at most maxBytes.
    QCoro::Task<ProbeStage> exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes);
    QByteArray reply() const { return m_reply; }

    void close();

Q_SIGNALS:
    void stageDone();

private:
    enum class Stage { Idle, Connecting, Handshaking, Exchanging };
    QCoro::Task<ProbeStage> awaitStage(std::chrono::milliseconds bound, const QString &timeoutText);
    void finish(bool ok, const QString &error, bool addressUnavailable = false);

    QSslSocket m_socket;
    QTimer m_timer;
    Stage m_stage = Stage::Idle;
    std::optional<ProbeStage> m_result;
    QByteArray m_reply;
    qint64 m_maxBytes = 0;
};

} // namespace vesk
