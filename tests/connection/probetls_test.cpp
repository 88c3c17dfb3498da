// The probe's own TLS: what it trusts, where a reply ends, and one shared
// trust used by many connections on several probe threads at once.
#include "app/connection/probeconnection.h"
#include "app/connection/probereply.h"
#include "app/connection/probethreads.h"
#include "app/connection/probetrust.h"
#include "support/asynctest.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

using TlsKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TlsCert = std::unique_ptr<X509, decltype(&X509_free)>;

// Certificates made for the test, so none of them runs out over the years.
struct TlsIdentity {
    // A function pointer as deleter has no usable default, so it is passed here even while the
    // pointer is still null.
    TlsKey key{nullptr, EVP_PKEY_free};
    TlsCert cert{nullptr, X509_free};
};

// Returns void because ASSERT_NE needs that; a failed assertion leaves this function alone and the
// caller goes on. X509_add_ext stores a copy, so the extension is freed here.
void addTlsExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A root (no issuer) or a server certificate for dnsName, valid from an hour
// ago until validForSeconds from now.
TlsIdentity makeTlsIdentity(const char *commonName, const TlsIdentity *issuer, const char *dnsName = nullptr,
                            long validForSeconds = 86400) {
    // Gives each certificate its own serial number, as certificates of one issuer must not share
    // one.
    static long serial = 1;
    TlsIdentity out;
    out.key.reset(EVP_EC_gen("P-256"));
    out.cert.reset(X509_new());
    X509 *cert = out.cert.get();
    // The version field counts from zero, so 2 means X.509 version 3, the one that allows
    // extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    // A negative value gives a certificate that has already run out: with -60 it was valid from
    // 3600 to 60 seconds ago.
    X509_gmtime_adj(X509_getm_notAfter(cert), validForSeconds);
    X509_set_pubkey(cert, out.key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509 *issuerCert = issuer ? issuer->cert.get() : cert;
    // The subject has to be set before this, since a root is its own issuer and copies its name
    // from itself.
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    if (!issuer) {
        addTlsExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addTlsExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addTlsExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addTlsExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
        // A server certificate needs a dnsName, because the name is matched against this entry.
        addTlsExtension(cert, issuerCert, NID_subject_alt_name, (QByteArray("DNS:") + dnsName).constData());
    }
    // Signing comes last because the signature covers all fields and extensions; a later change
    // would make it invalid. A root signs with its own key.
    X509_sign(cert, issuer ? issuer->key.get() : out.key.get(), EVP_sha256());
    return out;
}

QSslCertificate qtCertificate(const TlsIdentity &id) {
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, id.cert.get());
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so QByteArray copies the bytes before the
    // BIO is freed.
    QSslCertificate cert(QByteArray(data, size));
    BIO_free(bio);
    return cert;
}

QSslKey qtKey(const TlsIdentity &id) {
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(bio, id.key.get(), nullptr, nullptr, 0, nullptr, nullptr); // "EC PRIVATE KEY", as Qt reads it
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QSslKey key(QByteArray(data, size), QSsl::Ec);
    BIO_free(bio);
    return key;
}

// The roots and server certificates the cases pick from, made once.
struct TlsMaterial {
    // Members are initialised in the order of declaration, so both roots must stay above the
    // certificates they sign.
    TlsIdentity root = makeTlsIdentity("Probe Test Root", nullptr);
    TlsIdentity otherRoot = makeTlsIdentity("Unknown Root", nullptr);
    TlsIdentity node = makeTlsIdentity("n1.probe.test", &root, "n1.probe.test");
    TlsIdentity wildcard = makeTlsIdentity("*.probe.test", &root, "*.probe.test");
    TlsIdentity otherName = makeTlsIdentity("other.probe.test", &root, "other.probe.test");
    // The star covers just part of the label, so a loose match would accept n1.probe.test; the
    // probe is expected to refuse it.
    TlsIdentity partialWildcard = makeTlsIdentity("n*.probe.test", &root, "n*.probe.test");
    TlsIdentity untrusted = makeTlsIdentity("n1.probe.test", &otherRoot, "n1.probe.test");
    // Differs from the good node certificate in its dates alone, so a refusal can be put down to
    // the expiry.
    TlsIdentity expired = makeTlsIdentity("n1.probe.test", &root, "n1.probe.test", -60);

    static const TlsMaterial &get() {
        // Built at the first call and kept until the program ends, so the case tables can hold
        // references into it.
        static const TlsMaterial material;
        return material;
    }
    ProbeTrust trust() const {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Replaces the whole list instead of adding to it, so the machine's own roots play no part
        // in the results.
        config.setCaCertificates({qtCertificate(root)});
        return ProbeTrust(config);
    }
};

// How the loopback server ends its reply.
enum class TlsEnding { CloseNotify, PlainClose };

// A TLS server on loopback that answers every request with the same bytes.
class TlsLoopbackServer : public QTcpServer {
public:
    TlsLoopbackServer(const TlsIdentity &identity, QByteArray reply, TlsEnding ending)
        : m_cert(qtCertificate(identity)), m_key(qtKey(identity)), m_reply(std::move(reply)), m_ending(ending) {}
    // Port 0 lets the system choose a free port, which the tests then read from serverPort().
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    int handshakes() const { return m_handshakes; }

protected:
    // Replaces QTcpServer's own handling, which would create a plain socket, with a TLS socket on
    // the same descriptor. The server is its parent, so connections still open go away with the
    // server.
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_cert);
        config.setPrivateKey(m_key);
        // The server does not ask the probe for a certificate; the checking under test is all on
        // the probe's side.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(config);
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++m_handshakes; });
        // One buffer for each connection, kept alive by the lambda connected to that socket.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, socket, [this, socket, request] {
            // Taken before the new bytes are added, so the reply goes out in the one call that
            // completes the empty line. If "\r\n" arrives apart from the rest, the first call
            // returns and the second answers; anything later is ignored.
            const bool answered = request->contains("\r\n\r\n");
            *request += socket->readAll();
            if (answered || !request->contains("\r\n\r\n")) return;
            socket->write(m_reply);
            if (m_ending == TlsEnding::CloseNotify) {
                // An orderly close: Qt sends what is still pending and then the close_notify
                // alert.
                socket->disconnectFromHost();
                return;
            }
            // The connection's end alone, no close_notify: once everything is
            // on its way, the sending side of the plain socket is shut.
            auto shutWhenSent = [socket] {
                // Both counts matter: one is for data not yet encrypted, the other for encrypted
                // data not yet handed to the system. Shutting down while either is above zero
                // would cut the reply short.
                if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
                    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            };
            connect(socket, &QSslSocket::encryptedBytesWritten, socket, shutWhenSent);
            socket->flush();
            // The flush may already have written everything, and then no further signal would
            // come, so the check is also made directly.
            shutWhenSent();
        });
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
    QByteArray m_reply;
    TlsEnding m_ending;
    int m_handshakes = 0;
};

struct TlsRun {
    ProbeStage handshake;
    ProbeStage exchange;
    QByteArray reply;
};

// One probe connection through its stages, as the probe drives it.
QCoro::Task<TlsRun> runTlsConnection(std::shared_ptr<ProbeThreads> threads, ProbeTrust trust, quint16 port, QString host,
                                     qint64 maxBytes) {
    // Without threads the connection works on the caller's thread. It lives in the coroutine's
    // frame and so survives each wait below.
    ProbeConnection connection(threads);
    const QString address = QStringLiteral("127.0.0.1");
    TlsRun run;
    ProbeStage stage = co_await connection.connectTo(address, port, 5s);
    if (!stage.ok) {
        // A failed connect is reported in the handshake field, so callers tell the two apart by
        // the error text.
        run.handshake = stage;
        co_return run;
    }
    run.handshake = co_await connection.handshake(trust, host, 5s);
    if (!run.handshake.ok) co_return run;
    const QByteArray request = probeRequest(host);
    run.exchange = co_await connection.exchange(request, 5s, maxBytes);
    run.reply = connection.reply();
    connection.close();
    co_return run;
}

} // namespace

TEST(ProbeTls, VerifiesTheNodeAgainstTheTrust) {
    const TlsMaterial &m = TlsMaterial::get();
    // The served identities are references into the shared material, which outlives the table.
    struct Case {
        const char *name;
        const TlsIdentity &served;
        const char *host;
        bool trusted = true; // false: a trust that holds nothing
        bool ok;
    } cases[] = {
        {"issued for the node", m.node, "n1.probe.test", true, true},
        {"wildcard for the node's domain", m.wildcard, "n1.probe.test", true, true},
        {"issued for another name", m.otherName, "n1.probe.test", true, false},
        {"partial wildcard", m.partialWildcard, "n1.probe.test", true, false},
        {"chains to an untrusted root", m.untrusted, "n1.probe.test", true, false},
        {"expired", m.expired, "n1.probe.test", true, false},
        {"no trust at all", m.node, "n1.probe.test", false, false},
    };
    auto threads = std::make_shared<ProbeThreads>(2);
    const ProbeTrust trust = m.trust();
    for (const bool threaded : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (threaded ? " (probe thread)" : ""));
        TlsLoopbackServer server(c.served, "HTTP/1.1 200 OK\r\n\r\n{}", TlsEnding::CloseNotify);
        ASSERT_TRUE(server.start());
        // An empty trust must refuse a good certificate too, and not fall back on the system's
        // roots.
        const TlsRun run = test::runTask(runTlsConnection(threaded ? threads : nullptr, c.trusted ? trust : ProbeTrust(),
                                                          server.serverPort(), QString::fromUtf8(c.host), 4096));
        EXPECT_EQ(run.handshake.ok, c.ok) << run.handshake.error.toStdString();
        if (c.ok) {
            EXPECT_TRUE(run.exchange.ok) << run.exchange.error.toStdString();
            EXPECT_EQ(run.reply, QByteArray("HTTP/1.1 200 OK\r\n\r\n{}"));
        } else {
            // The prefix matters because a failed connect would land in the same field; it proves
            // that the TLS check did the refusing.
            EXPECT_TRUE(run.handshake.error.startsWith(QLatin1String("TLS handshake failed: "))) << run.handshake.error.toStdString();
            EXPECT_TRUE(run.reply.isEmpty());
        }
        // A failure leaves nothing on this thread's error queue for the next connection.
        if (!threaded) {
            EXPECT_EQ(ERR_peek_error(), 0ul);
        }
    }
}

TEST(ProbeTls, ReadsTheReplyUntilThePeerCloses) {
    const TlsMaterial &m = TlsMaterial::get();
    // A TLS record carries at most 16384 bytes, so a reply of this size needs at least two. The
    // cap itself is allowed: 20000 bytes pass and 20001 fail.
    constexpr qint64 cap = 20000; // more than one TLS record
    struct Case {
        const char *name;
        qint64 size;
        TlsEnding ending;
        const char *error; // empty: the whole reply is read
    } cases[] = {
        {"close_notify", 100, TlsEnding::CloseNotify, ""},
        {"closed without close_notify", 100, TlsEnding::PlainClose, ""},
        {"exactly the cap", cap, TlsEnding::PlainClose, ""},
        {"one byte over the cap", cap + 1, TlsEnding::CloseNotify, "Reply too long"},
        {"over the cap, closed without close_notify", 3 * cap, TlsEnding::PlainClose, "Reply too long"},
    };
    auto threads = std::make_shared<ProbeThreads>(2);
    const ProbeTrust trust = m.trust();
    for (const bool threaded : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (threaded ? " (probe thread)" : ""));
        QByteArray reply(c.size, 'r');
        // Distinct first and last bytes make a lost start or a cut end show in the comparison.
        reply.front() = '<';
        reply.back() = '>';
        TlsLoopbackServer server(m.node, reply, c.ending);
        ASSERT_TRUE(server.start());
        const TlsRun run = test::runTask(
            runTlsConnection(threaded ? threads : nullptr, trust, server.serverPort(), QStringLiteral("n1.probe.test"), cap));
        ASSERT_TRUE(run.handshake.ok) << run.handshake.error.toStdString();
        // An empty expected text equals an error that is either null or empty, so successful cases
        // need no branch of their own.
        EXPECT_EQ(run.exchange.error, QString::fromUtf8(c.error));
        EXPECT_EQ(run.exchange.ok, QByteArray(c.error).isEmpty());
        if (run.exchange.ok) {
            EXPECT_EQ(run.reply, reply);
        }
    }
}

TEST(ProbeTls, ManyConnectionsShareOneTrustAcrossThreads) {
    const TlsMaterial &m = TlsMaterial::get();
    constexpr int kConnections = 48;
    const QByteArray reply("HTTP/1.1 200 OK\r\n\r\n{\"t\":\"n1.probe.test\"}");
    TlsLoopbackServer server(m.node, reply, TlsEnding::PlainClose);
    ASSERT_TRUE(server.start());
    auto threads = std::make_shared<ProbeThreads>(4);
    const ProbeTrust trust = m.trust(); // one context for all of them
    int done = 0;
    int verified = 0;
    // Holds the tasks while the connections run side by side; the loop starts all 48 before any is
    // waited for.
    std::vector<QCoro::Task<>> runs;
    for (int i = 0; i < kConnections; ++i)
        runs.push_back([](std::shared_ptr<ProbeThreads> threads, ProbeTrust trust, quint16 port, QByteArray expected, int *done,
                          int *verified) -> QCoro::Task<> {
            // The lambda object is gone once push_back's statement ends, so it captures nothing:
            // what the coroutine needs after a wait comes as parameters, which its frame keeps.
            const TlsRun run = co_await runTlsConnection(threads, trust, port, QStringLiteral("n1.probe.test"), 4096);
            // Counted before done, so when done reaches 48 the number of verified runs is final.
            if (run.handshake.ok && run.exchange.ok && run.reply == expected) ++*verified;
            ++*done;
        }(threads, trust, server.serverPort(), reply, &done, &verified));
    ASSERT_TRUE(test::waitUntil([&] { return done == kConnections; }, 60s));
    EXPECT_EQ(verified, kConnections);
    // The server's own count: one completed handshake for each connection, so none was repeated.
    EXPECT_EQ(server.handshakes(), kConnections);
}
