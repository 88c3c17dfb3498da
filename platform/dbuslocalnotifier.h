#pragma once
#include "platform/localnotifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

#include <optional>

namespace vesk {

// Local notifications through the desktop's notification service
// (org.freedesktop.Notifications) on the bus it is given: the session bus in
// the application, a private bus in tests.
//
// The service numbers notifications itself, so the application's identifiers
// are mapped to the service's. Its signals reach every client on the bus;
// only those about notifications we showed, from the service's owner, count.
class DBusLocalNotifier : public LocalNotifier {
    Q_OBJECT
public:
    // appName: how the service names the sender of our notifications.
    DBusLocalNotifier(QDBusConnection bus, QString appName, QObject *parent = nullptr);
    ~DBusLocalNotifier() override;

    QCoro::Task<bool> show(int id, QString title, QString body, QString payload) override;
    void cancel(int id) override;
    void cancelAll() override;
    QCoro::Task<std::optional<bool>> allowed() override;

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        int id = 0;
        QString payload;
    };
    QCoro::Task<bool> bodyTakesMarkup();
    void forget(uint serverId);
    void close(uint serverId);

    QDBusConnection m_bus;
    QString m_appName;
    QHash<int, uint> m_serverIds;    // ours -> the service's
    QHash<uint, Shown> m_shown;      // the service's -> ours
    // The latest show or cancel of each of our identifiers: a show whose
    // answer comes after a later call for its identifier is taken off again.
    QHash<int, quint64> m_latestCall;
    quint64 m_calls = 0;
    std::optional<bool> m_bodyMarkup;
    // Taps on notifications whose service identifier is not known yet. The
    // bus delivers the answer to a post before any tap on it, but an answer
    // reaches its waiter one turn of the event loop after it arrives, so a tap
    // right behind it can be handled first. Kept while a post is on its way.
    int m_postsOnTheirWay = 0;
    QSet<uint> m_earlyTaps;
};

} // namespace vesk
