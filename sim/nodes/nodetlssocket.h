#pragma once
#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include <memory>

struct bio_st;
struct ssl_st;

namespace vesk::sim {

// The server side of one connection to a simulated node: the plain socket
// it was accepted on and, once encryption starts, a TLS session over memory
// buffers on the one context every node of the process shares. A context of
// its own per connection (the certificate and key parsed again, the chain
// built on every handshake) cost the nodes more CPU than the handshake
// itself, and the benchmarks run fifty nodes beside the client they measure.
// Lives on the thread it was made on; only the context is shared.
class NodeTlsSocket : public QObject {
    Q_OBJECT
public:
    explicit NodeTlsSocket(QObject *parent = nullptr);

    // Takes over an accepted connection; false when it is not usable.
    bool setSocketDescriptor(qintptr descriptor);
    // Until this is called the connection carries nothing: what the peer
    // sends waits in the socket.
    void startServerEncryption();

    // Sends bytes over the session once the handshake is done.
    void write(const QByteArray &plain);
    // Encrypted bytes the socket has not sent yet.
    qint64 bytesToWrite() const { return m_socket->bytesToWrite(); }
    // Ends the session with close_notify and closes the connection once all
    // that was written has been sent.
    void disconnectFromHost();
    void abort();

Q_SIGNALS:
    // Bytes the peer sent, decrypted.
    void received(const QByteArray &plain);
    void disconnected();

private:
    struct SslFree {
        void operator()(ssl_st *ssl) const;
    };
    void onReadyRead();
    // Ends a session that failed: what it has to tell the peer (an alert)
    // is sent, then the connection is closed.
    void closeAfterFailure();
    void dropTls();
    void flush();

    QTcpSocket *m_socket; // a child
    std::unique_ptr<ssl_st, SslFree> m_ssl;
    bio_st *m_fromPeer = nullptr; // both owned by m_ssl
    bio_st *m_toPeer = nullptr;
};

} // namespace vesk::sim
