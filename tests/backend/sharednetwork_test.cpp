// The client's requests share one network access manager: connections are
// kept and reused per host, yet each request stands alone (no cookies carry
// over), a host that drops its connections or changes its trust does not
// spoil later requests, and a client that goes ends its requests' pauses.
#include "app/foundation/waitcancelled.h"
#include "translatedbackendtest.h"

#include <QPromise>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

// A loopback HTTP/1.1 host that keeps its connections open (unless told to
// drop each after answering), sets a cookie on every answer and records the
// Cookie header each request carried.
class KeepAliveHost : public QObject {
public:
    KeepAliveHost() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                ++open;
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --open;
                    m_pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }

    int connections = 0; // accepted so far
    int open = 0;        // not yet closed
    QList<QByteArray> cookies; // per request, in order; empty when it carried none
    bool dropAfterAnswer = false;

private:
    void serve(QTcpSocket *socket) {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            qsizetype length = 0;
            QByteArray cookie;
            for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                if (name == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
                if (name == "cookie") cookie = line.mid(colon + 1).trimmed();
            }
            if (buffer.size() < headEnd + 4 + length) return;
            buffer.remove(0, headEnd + 4 + length);
            cookies << cookie;
            const QByteArray body = R"({"status":"ok"})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: session=s" +
                          QByteArray::number(cookies.size()) + "; Path=/\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\n\r\n" + body);
            if (dropAfterAnswer) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

class SharedNetworkTest : public TranslatedBackendTest {
protected:
    ApiResult get(const QString &path, GetOptions options = GetOptions()) {
        return runTask(root().api.sendGetRequest(path, options));
    }
    ApiResult post(const QString &path) {
        return runTask(root().api.sendPostRequest(path, OrderedMap{{QStringLiteral("n"), 1}}, PostOptions{.rawBody = true}));
    }
};

TEST_F(SharedNetworkTest, RequestsReuseTheHostConnectionAndCarryNoCookies) {
    KeepAliveHost host;
    ASSERT_TRUE(host.listen());
    world->useHost(host.baseUrl());
    EXPECT_EQ(get(QStringLiteral("/a"), GetOptions{.rawBody = true}).value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(post(QStringLiteral("/b")).value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(get(QStringLiteral("/c"), GetOptions{.rawBody = true}).value("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(host.connections, 1);
    // Every answer set a cookie; no later request sent one back.
    EXPECT_EQ(host.cookies, QList<QByteArray>(3));
}

TEST_F(SharedNetworkTest, AHostThatDropsItsConnectionsSpoilsNoLaterRequest) {
    KeepAliveHost host;
    ASSERT_TRUE(host.listen());
    host.dropAfterAnswer = true;
    world->useHost(host.baseUrl());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get(QStringLiteral("/a"), GetOptions{.rawBody = true}).value("status").toString(), QStringLiteral("ok"));
        // The host has closed before the next request goes out (a request
        // that crosses the close is Qt's to resend, and only when idempotent).
        ASSERT_TRUE(waitUntil([&] { return host.open == 0; }));
        EXPECT_EQ(post(QStringLiteral("/b")).value("status").toString(), QStringLiteral("ok"));
        ASSERT_TRUE(waitUntil([&] { return host.open == 0; }));
    }
    EXPECT_EQ(host.cookies.size(), 6);
    EXPECT_EQ(host.connections, 6);
}

// A handshake that failed under the old roots is tried again under the new
// ones: host connections keep the trust they were opened with.
TEST_F(SharedNetworkTest, RootsInstalledAfterAFailedHandshakeApplyToTheNextRequest) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    sim::SimBackend tls;
    tls.setTls(true);
    ASSERT_TRUE(tls.listen());
    world->useHost(tls.baseUrl());
    const ApiResult untrusted = get(QStringLiteral("/light/link"), GetOptions{.rawBody = true});
    EXPECT_EQ(untrusted.value("error").toMap().value("error_code").toString(), QStringLiteral("error_9502"));
    installExtraRootCertificate(root().settings, {});
    const ApiResult trusted = get(QStringLiteral("/light/link"), GetOptions{.rawBody = true});
    EXPECT_EQ(trusted.value("mark").toString(), QStringLiteral("vesk"));
}

// A client that goes while a request waits out its pause between retries
// ends that request with WaitCancelled, never resuming it over freed objects.
TEST_F(SharedNetworkTest, AClientThatGoesEndsTheRequestItsPauseHeld) {
    startBackend();
    sim->setFault(QStringLiteral("/light/dispatch/v2"), sim::Fault{.status = 503});
    auto client = std::make_unique<ApiClient>(root().context, root().hosts, root().config, root().prefs, root().l10n,
                                              root().analytics, root().settings.signTable());
    bool cancelled = false;
    bool answered = false;
    auto request = [](ApiClient *client, bool *cancelled, bool *answered) -> QCoro::Task<> {
        try {
            co_await client->sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=const"), GetOptions{.rawBody = true});
            *answered = true;
        } catch (const WaitCancelled &) {
            *cancelled = true;
        }
    }(client.get(), &cancelled, &answered);
    // The first 503 is in: the request now waits out its pause.
    ASSERT_TRUE(waitUntil([&] { return !client->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    EXPECT_EQ(sim->requestCount(QStringLiteral("/light/dispatch/v2")), 1);
    client.reset();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(answered);
}

// The trust changing while a request is on its way (the start-up's roots
// come in from a worker at any moment) leaves that request its answer: the
// manager it went out on is let go, and goes once its reply has been read.
TEST_F(SharedNetworkTest, ARequestOnItsWayWhenTheTrustChangesKeepsItsAnswer) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    startBackend();
    sim->setFault(QStringLiteral("/light/link"), sim::Fault{.delayMs = 300, .times = 1});
    std::optional<ApiResult> slow;
    bool cancelled = false;
    auto onItsWay = [](ApiClient *api, std::optional<ApiResult> *out, bool *cancelled) -> QCoro::Task<> {
        try {
            *out = co_await api->sendGetRequest(QStringLiteral("/light/link"), GetOptions{.rawBody = true});
        } catch (const WaitCancelled &) {
            *cancelled = true;
        }
    }(&root().api, &slow, &cancelled);
    ASSERT_TRUE(waitUntil([&] { return sim->receivedCount(QStringLiteral("/light/link")) == 1; }));
    installExtraRootCertificate(root().settings, {});
    // Goes out on a fresh manager, and lets the first one go.
    EXPECT_EQ(get(QStringLiteral("/light/dispatch/v2?cmd=const"), GetOptions{.rawBody = true}).value("status").toString(),
              QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil([&] { return slow.has_value() || cancelled; }));
    EXPECT_FALSE(cancelled);
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->value("mark").toString(), QStringLiteral("vesk"));
}

// Requests go on while the start-up's trust is being installed. One whose
// handshake is refused meanwhile waits for it and is tried once more under
// it, answered when the new roots trust its host; a trust that changes
// nothing leaves the refusal as it was. A client that goes while one waits
// ends it with WaitCancelled.
TEST_F(SharedNetworkTest, AHandshakeRefusedWhileTheTrustIsInstalledIsTriedOnceMoreUnderIt) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    sim::SimBackend tls; // under the development root, which no trust holds yet
    tls.setTls(true);
    ASSERT_TRUE(tls.listen());
    startBackend(); // plain http, the chosen host
    const auto heartbeat = [](ApiClient *api, QString host) {
        return api->sendGetRequest(host + QStringLiteral("/light/link"),
                                   GetOptions{.baseUrl = host, .rawBody = true, .commonQuery = false, .rawUrl = true});
    };
    const auto collect = [](QCoro::Task<ApiResult> request, std::optional<ApiResult> *out) -> QCoro::Task<> {
        *out = co_await std::move(request);
    };
    const auto errorCode = [](const ApiResult &r) { return r.value("error").toMap().value("error_code").toString(); };

    for (const bool rootsAdded : {true, false}) {
        SCOPED_TRACE(rootsAdded ? "the trust adds the host's root" : "the trust changes nothing");
        QSslConfiguration::setDefaultConfiguration(saved);
        tls.clearRequests();
        QPromise<void> trust;
        trust.start();
        root().api.retryRefusedHandshakesAfter(trust.future());
        std::optional<ApiResult> secure;
        auto waiting = collect(heartbeat(&root().api, tls.baseUrl()), &secure);
        // A plain request is answered meanwhile; the secure one, refused, waits.
        EXPECT_EQ(get(QStringLiteral("/light/link"), GetOptions{.rawBody = true}).value("mark").toString(), QStringLiteral("vesk"));
        EXPECT_FALSE(waitUntil([&] { return secure.has_value(); }, std::chrono::milliseconds(300)));
        if (rootsAdded) installExtraRootCertificate(root().settings, {});
        trust.finish();
        ASSERT_TRUE(waitUntil([&] { return secure.has_value(); }));
        if (rootsAdded) {
            EXPECT_EQ(secure->value("mark").toString(), QStringLiteral("vesk")) << errorCode(*secure).toStdString();
            EXPECT_EQ(tls.requestCount(QStringLiteral("/light/link")), 1);
        } else {
            EXPECT_EQ(errorCode(*secure), QStringLiteral("error_9502"));
            EXPECT_EQ(tls.requestCount(QStringLiteral("/light/link")), 0);
        }
    }

    QSslConfiguration::setDefaultConfiguration(saved);
    auto client = std::make_unique<ApiClient>(root().context, root().hosts, root().config, root().prefs, root().l10n,
                                              root().analytics, root().settings.signTable());
    QPromise<void> never;
    never.start();
    client->retryRefusedHandshakesAfter(never.future());
    bool cancelled = false;
    auto cancelledWait = [](QCoro::Task<ApiResult> request, bool *cancelled) -> QCoro::Task<> {
        try {
            co_await std::move(request);
        } catch (const WaitCancelled &) {
            *cancelled = true;
        }
    }(heartbeat(client.get(), tls.baseUrl()), &cancelled);
    EXPECT_FALSE(waitUntil([&] { return cancelled; }, std::chrono::milliseconds(300)));
    client.reset();
    EXPECT_TRUE(cancelled);
    never.finish();
}

} // namespace
} // namespace vesk::test
