#include "app/connection/probesocket.h"

namespace vesk {

// Parented, so that moving this to a probe thread moves it with it.
ProbeSocket::ProbeSocket() : m_timer(this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish(false, m_timeoutText);
        if (m_socket) m_socket->abort();
    });
}

QSslSocket &ProbeSocket::socket() {
    if (m_socket) return *m_socket;
    m_socket = new QSslSocket(this);
    QSslSocket &s = *m_socket;
    connect(&s, &QAbstractSocket::connected, this, [this] {
        if (m_stage == Stage::Connecting) finish(true, {});
    });
    connect(&s, &QSslSocket::encrypted, this, [this] {
        if (m_stage == Stage::Handshaking) finish(true, {});
    });
    connect(&s, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Verification stays on: any error ends the probe.
        QStringList texts;
        for (const QSslError &e : errors) texts << e.errorString();
        finish(false, QStringLiteral("TLS handshake failed: ") + texts.join(QStringLiteral("; ")));
        m_socket->abort();
    });
    connect(&s, &QIODevice::readyRead, this, [this] {
        if (m_stage != Stage::Exchanging) return;
        m_reply += m_socket->read(m_maxBytes - m_reply.size() + 1);
        if (m_reply.size() > m_maxBytes) {
            finish(false, QStringLiteral("Reply too long"));
            m_socket->abort();
        }
    });
    connect(&s, &QAbstractSocket::disconnected, this, [this] {
        if (m_stage == Stage::Exchanging) {
            m_reply += m_socket->read(m_maxBytes - m_reply.size() + 1);
            if (m_reply.size() > m_maxBytes) finish(false, QStringLiteral("Reply too long"));
            else finish(true, {});
        } else if (m_stage != Stage::Idle) {
            finish(false, QStringLiteral("Connection closed"));
        }
    });
    connect(&s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing is how a reply ends; "disconnected" follows.
        if (m_stage == Stage::Exchanging && error == QAbstractSocket::RemoteHostClosedError) return;
        if (m_stage == Stage::Idle) return;
        // Detected by meaning, not by the platform's error number.
        const bool unavailable = error == QAbstractSocket::SocketAddressNotAvailableError
            || m_socket->errorString().contains(QLatin1String("assign requested address"), Qt::CaseInsensitive)
            || m_socket->errorString().contains(QLatin1String("address not available"), Qt::CaseInsensitive);
        finish(false, m_socket->errorString(), unavailable);
    });
    return s;
}

ProbeSocket::~ProbeSocket() {
    // Deleted in the middle of a stage (its thread stopping): the stage ends
    // as a closed connection would end it, so its waiter is not left waiting.
    finish(false, QStringLiteral("Connection closed"));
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

void ProbeSocket::connectTo(const QString &address, quint16 port, std::chrono::milliseconds bound) {
    begin(Stage::Connecting, bound, QStringLiteral("Connection timed out"));
    socket().connectToHost(address, port);
}

void ProbeSocket::handshake(const QSslConfiguration &config, const QString &serverName, std::chrono::milliseconds bound) {
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        emit stageEnded(false, QStringLiteral("Connection closed"), false, {});
        return;
    }
    begin(Stage::Handshaking, bound, QStringLiteral("Handshake timed out"));
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setPeerVerifyName(serverName);
    m_socket->startClientEncryption();
}

void ProbeSocket::exchange(const QByteArray &request, std::chrono::milliseconds bound, qint64 maxBytes) {
    m_reply.clear();
    m_maxBytes = maxBytes;
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        emit stageEnded(false, QStringLiteral("Connection closed"), false, {});
        return;
    }
    begin(Stage::Exchanging, bound, QStringLiteral("Reply timed out"));
    m_socket->write(request);
}

void ProbeSocket::close() {
    m_stage = Stage::Idle;
    m_timer.stop();
    if (m_socket) m_socket->abort();
}

} // namespace vesk
