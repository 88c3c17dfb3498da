#include "app/connection/probeconnection.h"

#include <QCoro/QCoroSignal>

namespace vesk {

ProbeConnection::ProbeConnection(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_socket, &QAbstractSocket::connected, this, [this] {
        if (m_stage == Stage::Connecting) finish(true, {});
    });
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        if (m_stage == Stage::Handshaking) finish(true, {});
    });
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Verification stays on: any error ends the probe.
        QStringList texts;
        for (const QSslError &e : errors) texts << e.errorString();
        finish(false, QStringLiteral("TLS handshake failed: ") + texts.join(QStringLiteral("; ")));
        m_socket.abort();
    });
    connect(&m_socket, &QIODevice::readyRead, this, [this] {
        if (m_stage != Stage::Exchanging) return;
        m_reply += m_socket.read(m_maxBytes - m_reply.size() + 1);
        if (m_reply.size() > m_maxBytes) {
            finish(false, QStringLiteral("Reply too long"));
            m_socket.abort();
        }
    });
    connect(&m_socket, &QAbstractSocket::disconnected, this, [this] {
        if (m_stage == Stage::Exchanging) {
            m_reply += m_socket.read(m_maxBytes - m_reply.size() + 1);
            if (m_reply.size() > m_maxBytes) finish(false, QStringLiteral("Reply too long"));
            else finish(true, {});
        } else if (m_stage != Stage::Idle) {
            finish(false, QStringLiteral("Connection closed"));
        }
    });
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing is how a reply ends; "disconnected" follows.
        if (m_stage == Stage::Exchanging && error == QAbstractSocket::RemoteHostClosedError) return;
        if (m_stage == Stage::Idle) return;
        // Detected by meaning, not by the platform's error number.
        const bool unavailable = error == QAbstractSocket::SocketAddressNotAvailableError
            || m_socket.errorString().contains(QLatin1String("assign requested address"), Qt::CaseInsensitive)
            || m_socket.errorString().contains(QLatin1String("address not available"), Qt::CaseInsensitive);
        finish(false, m_socket.errorString(), unavailable);
    });
}

ProbeConnection::~ProbeConnection() {
    m_stage = Stage::Idle;
    m_socket.abort();
}

void ProbeConnection::finish(bool ok, const QString &error, bool addressUnavailable) {
    if (m_stage == Stage::Idle || m_result) return;
    m_timer.stop();
    m_result = ProbeStage{ok, error, addressUnavailable};
    m_stage = Stage::Idle;
    // Delivered from the event loop, so a waiter is always in place.
    QMetaObject::invokeMethod(this, &ProbeConnection::stageDone, Qt::QueuedConnection);
}

QCoro::Task<ProbeStage> ProbeConnection::awaitStage(std::chrono::milliseconds bound, const QString &timeoutText) {
    QObject::disconnect(&m_timer, nullptr, this, nullptr);
    connect(&m_timer, &QTimer::timeout, this, [this, timeoutText] {
        finish(false, timeoutText);
        m_socket.abort();
    });
    m_timer.start(bound);
    while (!m_result) co_await qCoro(this, &ProbeConnection::stageDone);
    ProbeStage out = *m_result;
    m_result.reset();
    co_return out;
}

QCoro::Task<ProbeStage> ProbeConnection::connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound) {
    m_result.reset();
    m_stage = Stage::Connecting;
    m_socket.connectToHost(address, port);
    co_return co_await awaitStage(bound, QStringLiteral("Connection timed out"));
}

QCoro::Task<ProbeStage> ProbeConnection::handshake(const QSslConfiguration &config, const QString &serverName,
                                                   std::chrono::milliseconds bound) {
    m_result.reset();
    if (m_socket.state() != QAbstractSocket::ConnectedState) co_return ProbeStage{false, QStringLiteral("Connection closed")};
    m_stage = Stage::Handshaking;
    m_socket.setSslConfiguration(config);
    m_socket.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setPeerVerifyName(serverName);
    m_socket.startClientEncryption();
    co_return co_await awaitStage(bound, QStringLiteral("Handshake timed out"));
}

QCoro::Task<ProbeStage> ProbeConnection::exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes) {
    m_result.reset();
    m_reply.clear();
    m_maxBytes = maxBytes;
    if (m_socket.state() != QAbstractSocket::ConnectedState) co_return ProbeStage{false, QStringLiteral("Connection closed")};
    m_stage = Stage::Exchanging;
    m_socket.write(request);
    co_return co_await awaitStage(bound, QStringLiteral("Reply timed out"));
}

void ProbeConnection::close() {
    m_stage = Stage::Idle;
    m_timer.stop();
    m_socket.abort();
}

} // namespace vesk
