#include "app/connection/probetrust.h"

#include <QSslCertificate>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace vesk {

namespace {

int minimumVersion(QSsl::SslProtocol protocol) {
    switch (protocol) {
    case QSsl::TlsV1_3:
    case QSsl::TlsV1_3OrLater: return TLS1_3_VERSION;
    default: return TLS1_2_VERSION; // anything older than TLS 1.2 is never allowed
    }
}

} // namespace

QString takeOpenSslError(const QString &fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

ProbeTrust::ProbeTrust(const QSslConfiguration &config) {
    ERR_clear_error();
    std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!ctx) {
        m_error = takeOpenSslError(QStringLiteral("no TLS context"));
        return;
    }
    if (!SSL_CTX_set_min_proto_version(ctx.get(), minimumVersion(config.protocol()))) {
        m_error = takeOpenSslError(QStringLiteral("protocol not available"));
        return;
    }
    // The handshake fails unless the chain verifies; the host name is checked
    // per connection.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    const QList<QSslCertificate> roots = config.caCertificates();
    if (roots.isEmpty()) {
        // As the configuration would: the system's roots, looked up on demand.
        if (!SSL_CTX_set_default_verify_paths(ctx.get())) {
            m_error = takeOpenSslError(QStringLiteral("system roots not readable"));
            return;
        }
    } else {
        X509_STORE *store = SSL_CTX_get_cert_store(ctx.get());
        for (const QSslCertificate &root : roots) {
            const QByteArray der = root.toDer();
            const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
            X509 *cert = d2i_X509(nullptr, &bytes, long(der.size()));
            // A root that does not convert is left out, never trusted by mistake;
            // one already in the store is not an error.
            if (cert) X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    }
    ERR_clear_error();
    m_context = std::move(ctx);
    m_error.clear();
}

} // namespace vesk
