#include "app/connection/probesocket.h"

#include <QHostAddress>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace vesk {

namespace {

const QString kHandshakeFailed = QStringLiteral("TLS handshake failed: ");

} // namespace

void ProbeSocket::SslFree::operator()(ssl_st *ssl) const { SSL_free(ssl); }

// Parented, so that moving this to a probe thread moves it with it.
ProbeSocket::ProbeSocket() : m_timer(this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { fail(m_timeoutText); });
}

QTcpSocket &ProbeSocket::socket() {
    if (m_socket) return *m_socket;
    m_socket = new QTcpSocket(this);
    QTcpSocket &s = *m_socket;
    connect(&s, &QAbstractSocket::connected, this, [this] {
        if (m_stage == Stage::Connecting) finish(true, {});
    });
    connect(&s, &QIODevice::readyRead, this, [this] {
        // Before the handshake the bytes wait in the socket; after it they
        // wait in the session until a stage reads them.
        if (!m_ssl) return;
        feed();
        if (m_stage == Stage::Handshaking) continueHandshake(false);
        else if (m_stage == Stage::Exchanging) readReply(false);
    });
    connect(&s, &QAbstractSocket::disconnected, this, [this] {
        if (m_ssl) feed();
        if (m_stage == Stage::Exchanging) readReply(true);
        else if (m_stage == Stage::Handshaking) continueHandshake(true);
        else if (m_stage != Stage::Idle) finish(false, QStringLiteral("Connection closed"));
    });
    connect(&s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing ends a reply, or a handshake with what it sent
        // last; "disconnected" follows.
        if ((m_stage == Stage::Exchanging || m_stage == Stage::Handshaking) && error == QAbstractSocket::RemoteHostClosedError)
            return;
        if (m_stage == Stage::Idle) return;
        // Detected by meaning, not by the platform's error number.
        const bool unavailable = error == QAbstractSocket::SocketAddressNotAvailableError
            || m_socket->errorString().contains(QLatin1String("assign requested address"), Qt::CaseInsensitive)
            || m_socket->errorString().contains(QLatin1String("address not available"), Qt::CaseInsensitive);
        finish(false, m_socket->errorString(), unavailable);
        dropTls();
    });
    return s;
}

ProbeSocket::~ProbeSocket() {
    // Deleted in the middle of a stage (its thread stopping): the stage ends
    // as a closed connection would end it, so its waiter is not left waiting.
    finish(false, QStringLiteral("Connection closed"));
    dropTls();
    if (m_socket) m_socket->abort();
}

void ProbeSocket::begin(Stage stage, std::chrono::milliseconds bound, const QString &timeoutText) {
    m_stage = stage;
    m_timeoutText = timeoutText;
    m_timer.start(bound);
}

void ProbeSocket::finish(bool ok, const QString &error, bool addressUnavailable) {
    if (m_stage == Stage::Idle) return;
    m_timer.stop();
    m_stage = Stage::Idle;
    emit stageEnded(ok, error, addressUnavailable, m_reply);
}

void ProbeSocket::fail(const QString &error) {
    finish(false, error);
    dropTls();
    if (m_socket) m_socket->abort();
}

void ProbeSocket::dropTls() {
    m_ssl.reset(); // frees both buffers with it
    m_fromPeer = nullptr;
    m_toPeer = nullptr;
    // Whatever a failed call left queued is not the next connection's.
    ERR_clear_error();
}

void ProbeSocket::feed() {
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty()) BIO_write(m_fromPeer, bytes.constData(), int(bytes.size()));
}

void ProbeSocket::flush() {
    char chunk[16384];
    int n = 0;
    while ((n = BIO_read(m_toPeer, chunk, int(sizeof chunk))) > 0) m_socket->write(chunk, n);
}

void ProbeSocket::connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound) {
    begin(Stage::Connecting, bound, QStringLiteral("Connection timed out"));
    socket().connectToHost(address, port);
}

void ProbeSocket::handshake(const ProbeTrust &trust, const QString &serverName, std::chrono::milliseconds bound) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        emit stageEnded(false, QStringLiteral("Connection closed"), false, {});
        return;
    }
    begin(Stage::Handshaking, bound, QStringLiteral("Handshake timed out"));
    dropTls();
    if (!trust.context()) return fail(kHandshakeFailed + trust.error());
    m_ssl.reset(SSL_new(trust.context()));
    BIO *fromPeer = BIO_new(BIO_s_mem());
    BIO *toPeer = BIO_new(BIO_s_mem());
    if (!m_ssl || !fromPeer || !toPeer) {
        BIO_free(fromPeer);
        BIO_free(toPeer);
        return fail(kHandshakeFailed + takeOpenSslError(QStringLiteral("out of memory")));
    }
    SSL_set_bio(m_ssl.get(), fromPeer, toPeer);
    m_fromPeer = fromPeer;
    m_toPeer = toPeer;
    SSL_set_connect_state(m_ssl.get());
    // The certificate must be the named server's: a name is checked against
    // its DNS names (no partial wildcards) and sent as the server name; an
    // address literal is checked against its addresses and never sent.
    const QByteArray name = serverName.toUtf8();
    const bool literal = !QHostAddress(serverName).isNull();
    bool named = false;
    if (literal) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl.get()), name.constData()) == 1;
    } else {
        SSL_set_hostflags(m_ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = !name.isEmpty() && SSL_set1_host(m_ssl.get(), name.constData()) == 1
            && SSL_set_tlsext_host_name(m_ssl.get(), name.constData()) == 1;
    }
    if (!named) return fail(kHandshakeFailed + takeOpenSslError(QStringLiteral("server name not usable")));
    feed(); // anything the server sent early
    continueHandshake(false);
}

void ProbeSocket::continueHandshake(bool peerClosed) {
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    flush();
    if (result == 1) {
        // The context refuses a chain that does not verify; checked here as
        // well, so that no path ends a handshake with an unverified peer.
        const long verified = SSL_get_verify_result(m_ssl.get());
        if (verified != X509_V_OK || !SSL_get0_peer_certificate(m_ssl.get()))
            return fail(kHandshakeFailed + QString::fromUtf8(X509_verify_cert_error_string(verified)));
        finish(true, {});
        return;
    }
    if (SSL_get_error(m_ssl.get(), result) == SSL_ERROR_WANT_READ && !peerClosed) return; // more to come
    const long verified = SSL_get_verify_result(m_ssl.get());
    if (verified != X509_V_OK) return fail(kHandshakeFailed + QString::fromUtf8(X509_verify_cert_error_string(verified)));
    if (peerClosed && ERR_peek_error() == 0) return fail(QStringLiteral("Connection closed"));
    fail(kHandshakeFailed + takeOpenSslError(QStringLiteral("the server ended it")));
}

void ProbeSocket::exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes) {
    m_reply.clear();
    m_maxBytes = maxBytes;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || !m_ssl || !SSL_is_init_finished(m_ssl.get())) {
        emit stageEnded(false, QStringLiteral("Connection closed"), false, {});
        return;
    }
    begin(Stage::Exchanging, bound, QStringLiteral("Reply timed out"));
    ERR_clear_error();
    // A memory buffer takes the whole request at once.
    if (!request.isEmpty() && SSL_write(m_ssl.get(), request.constData(), int(request.size())) <= 0)
        return fail(QStringLiteral("TLS error: ") + takeOpenSslError(QStringLiteral("request not sent")));
    flush();
    readReply(false); // what came before the request
}

void ProbeSocket::readReply(bool peerClosed) {
    char chunk[16384];
    for (;;) {
        ERR_clear_error();
        const int n = SSL_read(m_ssl.get(), chunk, int(sizeof chunk));
        if (n > 0) {
            m_reply.append(chunk, n);
            if (m_reply.size() > m_maxBytes) return fail(QStringLiteral("Reply too long"));
            continue;
        }
        const int error = SSL_get_error(m_ssl.get(), n);
        if (error == SSL_ERROR_WANT_READ && !peerClosed) {
            flush(); // a session's own answer, e.g. to a key update
            return;
        }
        // The reply ends where the peer closes: with close_notify, or with
        // the connection alone, as many servers end theirs.
        if (error == SSL_ERROR_ZERO_RETURN || peerClosed) break;
        return fail(QStringLiteral("TLS error: ") + takeOpenSslError(QStringLiteral("reply not readable")));
    }
    finish(true, {});
    dropTls();
    if (m_socket) m_socket->abort();
}

void ProbeSocket::close() {
    m_stage = Stage::Idle;
    m_timer.stop();
    dropTls();
    if (m_socket) m_socket->abort();
}

} // namespace vesk
