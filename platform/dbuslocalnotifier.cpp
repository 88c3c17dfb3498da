#include "platform/dbuslocalnotifier.h"

#include "platform/dbuscall.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace vesk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action the service invokes when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
// A service that has not answered by then is taken as absent.
constexpr int kCallTimeoutMs = 5000;

QDBusMessage serviceCall(const QString &method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }
} // namespace

DBusLocalNotifier::DBusLocalNotifier(QDBusConnection bus, QString appName, QObject *parent)
    : LocalNotifier(parent), m_bus(std::move(bus)), m_appName(std::move(appName)) {
    // Subscribing by the service's name makes the bus deliver only what its
    // current owner sends.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

DBusLocalNotifier::~DBusLocalNotifier() {
    m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> DBusLocalNotifier::bodyTakesMarkup() {
    if (m_bodyMarkup) co_return *m_bodyMarkup;
    QPointer<DBusLocalNotifier> self(this);
    QDBusMessage call = serviceCall(QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await callDBus(m_bus, call, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return true; // assume the stricter case, not cached
    const bool markup = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
    if (self) m_bodyMarkup = markup;
    co_return markup;
}

QCoro::Task<bool> DBusLocalNotifier::show(int id, QString title, QString body, QString payload) {
    QPointer<DBusLocalNotifier> self(this);
    const quint64 call = ++m_calls;
    m_latestCall.insert(id, call);
    // Texts come from the backend: where the service reads markup, they are
    // shown as written rather than as markup (which may carry links).
    const bool markup = co_await bodyTakesMarkup();
    if (!self || m_latestCall.value(id) != call) co_return false;

    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    notify << m_appName << m_serverIds.value(id, 0u) << QString() << title << (markup ? body.toHtmlEscaped() : body)
           << QStringList{kDefaultAction, QString()} << QVariantMap() << qint32(-1);
    ++m_postsOnTheirWay;
    const QDBusMessage reply = co_await callDBus(m_bus, notify, kCallTimeoutMs);
    if (!self) co_return false;
    bool converted = false;
    const uint serverId = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().first().toUInt(&converted)
        : 0u;
    const bool tappedAlready = converted && serverId != 0 && m_earlyTaps.remove(serverId);
    if (--m_postsOnTheirWay == 0) m_earlyTaps.clear(); // the rest were other applications' notifications
    if (!converted || serverId == 0) co_return false;

    if (m_latestCall.value(id) != call) {
        // Cancelled, or shown again, while this one was on its way.
        close(serverId);
        co_return false;
    }
    const uint previous = m_serverIds.value(id, 0u);
    if (previous != 0 && previous != serverId) m_shown.remove(previous);
    m_serverIds.insert(id, serverId);
    m_shown.insert(serverId, Shown{id, payload});
    if (tappedAlready) emit tapped(id, payload);
    co_return true;
}

void DBusLocalNotifier::close(uint serverId) {
    QDBusMessage call = serviceCall(QStringLiteral("CloseNotification"));
    call << serverId;
    // Nothing waits for the answer: a notification already gone is no failure.
    m_bus.asyncCall(call, kCallTimeoutMs);
}

void DBusLocalNotifier::cancel(int id) {
    m_latestCall.insert(id, ++m_calls);
    const uint serverId = m_serverIds.value(id, 0u);
    if (serverId == 0) return;
    forget(serverId);
    close(serverId);
}

void DBusLocalNotifier::cancelAll() {
    for (auto it = m_latestCall.begin(); it != m_latestCall.end(); ++it) it.value() = ++m_calls;
    const QList<uint> serverIds = m_shown.keys();
    for (uint serverId : serverIds) {
        forget(serverId);
        close(serverId);
    }
}

QCoro::Task<std::optional<bool>> DBusLocalNotifier::allowed() {
    // Without a bus there is nobody to ask; a bus without the service is an
    // answer: nothing shows notifications here.
    if (!m_bus.isConnected()) co_return std::nullopt;
    QDBusMessage call = serviceCall(QStringLiteral("GetServerInformation"));
    const QDBusMessage reply = co_await callDBus(m_bus, call, kCallTimeoutMs);
    co_return std::optional<bool>(reply.type() == QDBusMessage::ReplyMessage);
}

void DBusLocalNotifier::forget(uint serverId) {
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.constEnd()) return;
    if (m_serverIds.value(it->id) == serverId) m_serverIds.remove(it->id);
    m_shown.erase(it);
}

void DBusLocalNotifier::onActionInvoked(uint serverId, const QString &actionKey) {
    if (actionKey != kDefaultAction) return;
    const auto it = m_shown.constFind(serverId);
    if (it == m_shown.constEnd()) {
        // Another application's notification, or ours with the service's
        // answer to the post still to be taken in.
        if (m_postsOnTheirWay > 0) m_earlyTaps.insert(serverId);
        return;
    }
    const Shown shown = *it;
    emit tapped(shown.id, shown.payload);
}

void DBusLocalNotifier::onNotificationClosed(uint serverId, uint /*reason*/) { forget(serverId); }

} // namespace vesk
