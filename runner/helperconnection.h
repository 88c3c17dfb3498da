#pragma once
#include "runner/helperframe.h"
#include "runner/helpertimings.h"

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

class QLocalSocket;

namespace vesk {

// The proxy of the privileged helper: one local stream socket carrying
// request frames {"id","op","args"} and answers {"id","result"} or
// {"id","error"}. Answers are matched to their request by id.
//
// When the helper goes away the connection reports an interruption and
// retries the socket on its own, whatever is sent meanwhile: messages sent
// while the helper is away wait and go out once it is back. A helper that is
// not back within the retry window (HelperTimings), does not run as an
// accepted user, or breaks the framing invalidates the connection for good.
class HelperConnection : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const QJsonArray &result)>;
    using Established = std::function<void(std::optional<QString> error)>;

    // The helper must run as helperUid (root), or as this process's own user
    // when allowUserPeer is set.
    HelperConnection(QString socketPath, uint helperUid, bool allowUserPeer, HelperTimings timings, QObject *parent = nullptr);
    ~HelperConnection() override;

    // The first connection; done gets the reason when it fails.
    void establish(Established done);
    // Sends one operation; the handler runs with the answer's result, never
    // for an error answer or when the connection goes away first.
    void send(const QString &op, const QStringList &args, ReplyHandler onReply = {});
    // Lets what was sent go out, then closes without reporting anything.
    void closeQuietly();
    bool isValid() const { return m_state != State::Invalid; }
    // The helper went away and has not come back yet.
    bool helperAway() const { return m_away; }

Q_SIGNALS:
    void interrupted();
    void invalidated();

private:
    enum class State { Idle, Connecting, Connected, Invalid };
    void connectSocket();
    void onConnected();
    void onConnectFailed(const QString &reason);
    void onDisconnected();
    void onReadyRead();
    void retryLater();
    void flushQueue();
    void invalidate();
    std::optional<QString> checkPeer() const;

    QString m_socketPath;
    uint m_helperUid;
    bool m_allowUserPeer;
    HelperTimings m_timings;
    State m_state = State::Idle;
    QPointer<QLocalSocket> m_socket;
    QTimer m_connectTimer;
    // While the helper is away: the next attempt, and the end of the window.
    QTimer m_retryTimer;
    QTimer m_giveUpTimer;
    bool m_away = false;
    Established m_establishing;
    HelperFrameReader m_reader;
    qint64 m_nextId = 1;
    std::deque<std::pair<qint64, QByteArray>> m_queue;
    QHash<qint64, ReplyHandler> m_pending;
};

} // namespace vesk
