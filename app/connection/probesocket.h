#pragma once
#include "app/connection/probetrust.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

struct bio_st;
struct ssl_st;

namespace vesk {

// The socket side of a probe connection, on whichever thread it lives:
// runs one stage at a time within its bound and reports each stage's end
// once, through stageEnded. TLS runs over the plain socket through memory
// buffers, on the trust's shared context: a connection sets up nothing but
// its own session.
class ProbeSocket : public QObject {
    Q_OBJECT
public:
    ProbeSocket();
    ~ProbeSocket() override;

    void connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound);
    void handshake(const ProbeTrust &trust, const QString &serverName, std::chrono::milliseconds bound);
    void exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes);
    void close();

Q_SIGNALS:
    // The stage's outcome; reply holds what an exchange read.
    void stageEnded(bool ok, const QString &error, bool addressUnavailable, const QByteArray &reply);

private:
    enum class Stage { Idle, Connecting, Handshaking, Exchanging };
    struct SslFree {
        void operator()(ssl_st *ssl) const;
    };
    // Created on the thread the socket works on, as its notifiers must be.
    QTcpSocket &socket();
    void begin(Stage stage, std::chrono::milliseconds bound, const QString &timeoutText);
    void finish(bool ok, const QString &error, bool addressUnavailable = false);
    // Ends the stage as failed and drops the connection with its session.
    void fail(const QString &error);
    void dropTls();
    // Moves what the socket read into the session, and what the session
    // wrote out to the socket.
    void feed();
    void flush();
    // Take the running stage as far as what has arrived allows.
    void continueHandshake(bool peerClosed);
    void readReply(bool peerClosed);

    QTcpSocket *m_socket = nullptr; // a child, made by socket()
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    bio_st *m_fromPeer = nullptr; // both owned by m_ssl
    bio_st *m_toPeer = nullptr;
    QTimer m_timer;
    Stage m_stage = Stage::Idle;
    QString m_timeoutText;
    QByteArray m_reply;
    qint64 m_maxBytes = 0;
};

} // namespace vesk
