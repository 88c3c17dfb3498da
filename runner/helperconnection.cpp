/*
 * Keeps a framed JSON request and reply channel to the helper over a local socket. establish()
 * makes one attempt and reports it through its callback; once connected, a loss emits
 * interrupted() and starts retries at intervals until the give-up timer calls invalidate(). send()
 * queues each message and flushes when connected, and onReadyRead() matches replies to handlers by
 * id. m_state and m_away decide which socket and timer events still count. Invalid is final for
 * sending: later messages are dropped.
 */
#include "runner/helperconnection.h"

#include "runner/peercredentials.h"

#include <QJsonObject>
#include <QLocalSocket>

#include <unistd.h>

namespace vesk {

namespace {
// Messages waiting for a helper that went away; the oldest go first.
constexpr std::size_t kMaxQueued = 64;
} // namespace

HelperConnection::HelperConnection(QString socketPath, uint helperUid, bool allowUserPeer, HelperTimings timings, QObject *parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_helperUid(helperUid), m_allowUserPeer(allowUserPeer), m_timings(timings) {
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting) onConnectFailed(QStringLiteral("Timed out reaching the helper socket"));
    });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_away && m_state == State::Idle) connectSocket();
    });
    // The window runs from the loss on and is not moved by anything sent
    // meanwhile: a helper that stays away is given up on in bounded time.
    m_giveUpTimer.setSingleShot(true);
    // Ends the wait even while an attempt is in progress.
    connect(&m_giveUpTimer, &QTimer::timeout, this, [this] {
        if (m_away) invalidate();
    });
}

HelperConnection::~HelperConnection() {
    if (m_socket) {
        // Cut off first, so that abort() does not call back into a half-destroyed object.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HelperConnection::establish(Established done) {
    m_establishing = std::move(done);
    connectSocket();
}

void HelperConnection::connectSocket() {
    if (m_socket) {
        // The old socket's signals must not be taken for the new attempt's.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_state = State::Connecting;
    // Bytes of a frame cut off by the loss must not be joined to the new stream.
    m_reader = HelperFrameReader();
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &HelperConnection::onConnected);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // Errors after connecting are left to the disconnected signal.
        if (m_state == State::Connecting) onConnectFailed(m_socket->errorString());
    });
    connect(m_socket, &QLocalSocket::disconnected, this, &HelperConnection::onDisconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &HelperConnection::onReadyRead);
    // Started before connecting, because a local socket can connect or fail within
    // connectToServer; the outcome then stops the timer.
    m_connectTimer.start(m_timings.connectTimeout);
    m_socket->connectToServer(m_socketPath);
}

// Returns the reason for refusal, or nothing when the peer is accepted: the expected user, or our
// own user if the settings allow it.
std::optional<QString> HelperConnection::checkPeer() const {
    const auto uid = peerUid(m_socket->socketDescriptor());
    if (!uid) return QStringLiteral("The helper's user could not be determined");
    if (*uid == m_helperUid) return std::nullopt;
    if (m_allowUserPeer && *uid == uint(::getuid())) return std::nullopt;
    return QStringLiteral("The helper does not run as the expected user");
}

void HelperConnection::onConnected() {
    if (m_state != State::Connecting) return;
    m_connectTimer.stop();
    // Checked before the state becomes Connected, so no queued message reaches a process running
    // as another user.
    if (const auto refused = checkPeer()) {
        m_socket->disconnect(this);
        m_socket->abort();
        if (m_establishing) {
            // Taken out before the call, so the outcome is reported once even if the callback
            // re-enters this object.
            auto done = std::move(m_establishing);
            m_establishing = nullptr;
            m_state = State::Invalid;
            done(refused);
        } else {
            invalidate();
        }
        return;
    }
    m_state = State::Connected;
    m_away = false;
    m_retryTimer.stop();
    // Otherwise the window of the earlier loss would end the restored connection.
    m_giveUpTimer.stop();
    if (m_establishing) {
        auto done = std::move(m_establishing);
        m_establishing = nullptr;
        done(std::nullopt);
    }
    // The callback may have closed the connection.
    if (m_state == State::Connected) flushQueue();
}

// A failed first attempt is final and goes to the callback without invalidated(); a failed retry
// returns to Idle and waits for the next one.
void HelperConnection::onConnectFailed(const QString &reason) {
    m_connectTimer.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_establishing) {
        auto done = std::move(m_establishing);
        m_establishing = nullptr;
        m_state = State::Invalid;
        done(reason.isEmpty() ? QStringLiteral("Unknown error") : reason);
        return;
    }
    // A helper that went away: the next attempt, while the window lasts.
    m_state = State::Idle;
    retryLater();
}

void HelperConnection::retryLater() {
    if (m_away && m_state == State::Idle) m_retryTimer.start(m_timings.retryInterval);
}

void HelperConnection::onDisconnected() {
    if (m_state != State::Connected) return;
    m_state = State::Idle;
    m_pending.clear(); // their time-outs answer the calls
    m_away = true;
    // Started once per loss; failed retries do not extend it.
    m_giveUpTimer.start(m_timings.retryWindow());
    retryLater();
    // Emitted last, when state and timers are settled, so a handler may send or close.
    emit interrupted();
}

void HelperConnection::send(const QString &op, const QStringList &args, ReplyHandler onReply) {
    if (m_state == State::Invalid) return;
    const qint64 id = m_nextId++;
    QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("args"), QJsonArray::fromStringList(args)}};
    // Registered before writing, so the handler is in place whenever the reply comes.
    if (onReply) m_pending.insert(id, std::move(onReply));
    m_queue.emplace_back(id, encodeHelperFrame(request));
    // A 65th waiting message pushes out the first along with its reply handler, which is then
    // never called.
    while (m_queue.size() > kMaxQueued) {
        m_pending.remove(m_queue.front().first);
        m_queue.pop_front();
    }
    // Otherwise it waits: for the first connection, or for the helper to
    // come back (the retries run on their own and are not restarted here).
    if (m_state == State::Connected) flushQueue();
}

void HelperConnection::flushQueue() {
    while (!m_queue.empty() && m_state == State::Connected) {
        m_socket->write(m_queue.front().second);
        m_queue.pop_front();
    }
}

void HelperConnection::onReadyRead() {
    if (m_state != State::Connected) return;
    m_reader.append(m_socket->readAll());
    while (auto frame = m_reader.next()) {
        const std::optional<HelperReply> reply = readHelperReply(*frame);
        // An unreadable reply means the stream can't be relied on, so the connection ends without
        // retries.
        if (!reply) {
            invalidate();
            return;
        }
        if (reply->result) {
            // take() removes the handler before it runs, so a repeated id finds none.
            if (auto handler = m_pending.take(reply->id)) handler(*reply->result);
        } else {
            m_pending.remove(reply->id); // an error answer: the call's time-out answers it
        }
        // The handler may have closed the connection; frames still buffered are then left unread.
        if (m_state != State::Connected) return;
    }
    if (m_reader.broken()) invalidate();
}

// Ends the connection on the caller's wish, without a signal. Messages still in m_queue are
// dropped, but those already written to the socket go out.
void HelperConnection::closeQuietly() {
    m_state = State::Invalid;
    m_away = false;
    m_queue.clear();
    m_pending.clear();
    m_connectTimer.stop();
    m_retryTimer.stop();
    m_giveUpTimer.stop();
    if (QLocalSocket *socket = m_socket) {
        // The socket outlives this connection until what is buffered is written.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->setParent(nullptr);
        if (socket->state() == QLocalSocket::ConnectedState) {
            // The socket is its own context object, so this deletion still works after the
            // connection is gone.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromServer();
        } else {
            socket->deleteLater();
        }
    }
}

void HelperConnection::invalidate() {
    // Makes repeated calls harmless: invalidated() is emitted once, and not after closeQuietly().
    if (m_state == State::Invalid) return;
    m_state = State::Invalid;
    m_away = false;
    m_connectTimer.stop();
    m_retryTimer.stop();
    m_giveUpTimer.stop();
    m_queue.clear();
    m_pending.clear();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Comes after all clean-up, so a handler finds the connection already Invalid with nothing
    // queued or pending.
    emit invalidated();
}

} // namespace vesk
