/*
 * Answers the desktop notification calls over D-Bus from memory, so that a test can see what a
 * client posted and can play the user's part. Notify appends to a history and also enters the
 * notification in a map of those still open. A close call or a dismissal takes it out of that map
 * and sends the closed signal, while the history stays. Clicks travel as signals over the same bus
 * connection.
 */
#pragma once
#include "fakes/fakedbusservice.h"

#include <QDBusMessage>
#include <QMap>
#include <QStringList>
#include <QThread>

namespace vesk::test {

// A desktop notification service of the test's own, registered as
// org.freedesktop.Notifications on the connection it is given.
class FakeNotificationServer : public FakeDBusService {
public:
    struct Notification {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    explicit FakeNotificationServer(QDBusConnection bus, QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")})
        : FakeDBusService(std::move(bus), kInterface, kPath), m_capabilities(std::move(capabilities)) {}

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != kInterface) return false;
        const QVariantList args = message.arguments();
        const QString member = message.member();
        if (member == QLatin1String("Notify") && args.size() == 8) {
            // The eight arguments follow the Notify signature; index 2 (icon), 6 (hints) and 7
            // (timeout) are not kept. The id is 0 until the next line settles it.
            Notification n{0, args[0].toString(), args[1].toUInt(), args[3].toString(), args[4].toString(), args[5].toStringList()};
            // A notification that is still open is replaced under its own id; otherwise the
            // counter gives a new one. The first Notify gets 1, a second with replacesId 1 keeps
            // 1, and once 1 is closed the same replacesId gets 2. Counting from 1 keeps 0 free for
            // "replaces nothing".
            n.id = n.replacesId != 0 && open.contains(n.replacesId) ? n.replacesId : ++m_lastId;
            notified << n;
            open.insert(n.id, n);
            connection.send(message.createReply(QVariant::fromValue(n.id)));
            if (tapOnPost) {
                // The click right behind the answer. This thread stays busy a
                // moment, so a client on it finds both waiting together.
                invokeAction(n.id);
                QThread::msleep(200);
            }
        } else if (member == QLatin1String("CloseNotification") && args.size() == 1) {
            const uint id = args[0].toUInt();
            closed << id;
            // Reason 3 means closed by a call. The signal leaves before the reply, and an id that
            // is not open gets the reply without a signal.
            if (open.remove(id)) emitClosed(id, 3);
            connection.send(message.createReply());
        } else if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(
                {QStringLiteral("fake"), QStringLiteral("vesk-test"), QStringLiteral("1.0"), QStringLiteral("1.2")}));
        } else if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant::fromValue(m_capabilities)));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

    // The user clicks the notification (or one of its actions).
    void invokeAction(uint id, const QString &actionKey = QStringLiteral("default")) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        m_bus.send(signal);
    }
    // The user dismisses it.
    void dismiss(uint id) {
        // Reason 2 means dismissed by the user; a second dismissal of the same id sends nothing.
        if (open.remove(id)) emitClosed(id, 2);
    }

    bool tapOnPost = false; // each notification is clicked as soon as it is answered
    QList<Notification> notified;
    QList<uint> closed;
    QMap<uint, Notification> open;

    inline static const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    inline static const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

private:
    void emitClosed(uint id, uint reason) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        m_bus.send(signal);
    }

    QStringList m_capabilities;
    uint m_lastId = 0;
};

} // namespace vesk::test
