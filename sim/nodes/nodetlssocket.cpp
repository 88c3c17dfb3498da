#include "sim/nodes/nodetlssocket.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace vesk::sim {

namespace {

SSL_CTX *buildContext() {
    const QByteArray dir = QByteArrayLiteral(VESK_SIM_NODE_CERT_DIR);
    const QByteArray certFile = dir + "/node.pem";
    const QByteArray keyFile = dir + "/node.key";
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1
        || SSL_CTX_use_certificate_chain_file(ctx, certFile.constData()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, keyFile.constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx) != 1) {
        char text[256] = "no TLS context";
        if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
        qFatal("sim node: cannot serve %s: %s", certFile.constData(), text);
    }
    // The certificate file holds all of the chain a node sends: the root is
    // the client's own. Left to itself, every handshake would look the
    // chain up again in the context's store, and find nothing more.
    SSL_CTX_set_mode(ctx, SSL_MODE_NO_AUTO_CHAIN);
    return ctx;
}

// Built once, by whichever node thread gets here first; a context is safe to
// share between threads as long as nobody changes it after.
SSL_CTX *sharedContext() {
    static const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(buildContext(), SSL_CTX_free);
    return context.get();
}

} // namespace

void NodeTlsSocket::SslFree::operator()(ssl_st *ssl) const { SSL_free(ssl); }

NodeTlsSocket::NodeTlsSocket(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this)) {
    connect(m_socket, &QIODevice::readyRead, this, &NodeTlsSocket::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        dropTls();
        emit disconnected();
    });
}

bool NodeTlsSocket::setSocketDescriptor(qintptr descriptor) { return m_socket->setSocketDescriptor(descriptor); }

void NodeTlsSocket::startServerEncryption() {
    dropTls();
    m_ssl.reset(SSL_new(sharedContext()));
    BIO *fromPeer = BIO_new(BIO_s_mem());
    BIO *toPeer = BIO_new(BIO_s_mem());
    if (!m_ssl || !fromPeer || !toPeer) {
        BIO_free(fromPeer);
        BIO_free(toPeer);
        abort();
        return;
    }
    SSL_set_bio(m_ssl.get(), fromPeer, toPeer);
    m_fromPeer = fromPeer;
    m_toPeer = toPeer;
    SSL_set_accept_state(m_ssl.get());
    onReadyRead(); // a hello that came before
}

void NodeTlsSocket::onReadyRead() {
    // Before encryption starts the bytes wait in the socket; after the
    // session ended nobody reads them.
    if (!m_ssl) return;
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty()) BIO_write(m_fromPeer, bytes.constData(), int(bytes.size()));
    ERR_clear_error();
    if (!SSL_is_init_finished(m_ssl.get())) {
        const int result = SSL_do_handshake(m_ssl.get());
        flush(); // the server's flight, or the alert that ends the handshake
        if (result != 1) {
            if (SSL_get_error(m_ssl.get(), result) != SSL_ERROR_WANT_READ) closeAfterFailure();
            return;
        }
        // The request may have come with the client's last handshake
        // message: read on.
    }
    QByteArray plain;
    char chunk[16384];
    int n = 0;
    while ((n = SSL_read(m_ssl.get(), chunk, int(sizeof chunk))) > 0) plain.append(chunk, n);
    const int error = SSL_get_error(m_ssl.get(), n);
    flush(); // the session's own answers, e.g. to a key update
    // Whoever takes the bytes may end the session.
    if (!plain.isEmpty()) emit received(plain);
    if (error == SSL_ERROR_WANT_READ || !m_ssl) return;
    // The peer's close_notify, or a record that does not decrypt.
    closeAfterFailure();
}

void NodeTlsSocket::write(const QByteArray &plain) {
    if (plain.isEmpty() || !m_ssl || !SSL_is_init_finished(m_ssl.get())) return;
    ERR_clear_error();
    // A memory buffer takes all of it at once.
    const bool written = SSL_write(m_ssl.get(), plain.constData(), int(plain.size())) > 0;
    flush();
    if (!written) closeAfterFailure();
}

void NodeTlsSocket::disconnectFromHost() {
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) {
        ERR_clear_error();
        SSL_shutdown(m_ssl.get());
        flush();
    }
    dropTls();
    m_socket->disconnectFromHost();
}

void NodeTlsSocket::abort() {
    dropTls();
    m_socket->abort();
}

void NodeTlsSocket::closeAfterFailure() {
    dropTls();
    m_socket->disconnectFromHost();
}

void NodeTlsSocket::dropTls() {
    m_ssl.reset(); // frees both buffers with it
    m_fromPeer = nullptr;
    m_toPeer = nullptr;
    // Whatever a failed call left queued is not the next connection's on this thread.
    ERR_clear_error();
}

void NodeTlsSocket::flush() {
    char chunk[16384];
    int n = 0;
    while ((n = BIO_read(m_toPeer, chunk, int(sizeof chunk))) > 0) m_socket->write(chunk, n);
}

} // namespace vesk::sim
