#pragma once
#include "app/foundation/orderedjson.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace vesk {

class Preferences;

// One entry of the configuration's "notification_list" that passed the filter.
struct ConfiguredNotification {
    QString title;
    QString payload; // the body
    qint64 notificationId = 0;
    std::optional<QString> url; // opened when the notification is tapped
    bool delayed = false;       // the entry had "delay_time": counted from the last launch
    std::optional<qint64> delayTime; // none when its text is no integer
    QString delayUnit = QStringLiteral("days");

    bool operator==(const ConfiguredNotification &) const = default;
};

// "storedNotifications": identifier (decimal text) -> whether the entry was a
// delayed one. Absent or unreadable reads as empty.
OrderedMap readStoredNotifications(const Preferences &prefs);
void writeStoredNotifications(Preferences &prefs, const OrderedMap &stored);
// The key of an identifier in that map.
QString storedNotificationKey(qint64 id);

// A date-time text (ISO 8601), in local time when it names no zone.
std::optional<QDateTime> readDateTimeText(const QString &text);

struct NotificationFilterInputs {
    QString appVersion;
    // Whether an audience tag of the configuration covers the current user.
    std::function<bool(const QVariant &)> matchesAudience;
    QDateTime now;
};

struct NotificationFilterOutcome {
    QList<ConfiguredNotification> records;
    // The stored map with forgotten identifiers removed and delayed entries
    // recorded. One-off entries are left out: they are recorded once they are
    // scheduled, so that one that could not be is tried again.
    OrderedMap stored;
    // Set when the list is void: it is no JSON array of objects, or an entry
    // holds a field of the wrong type (named with the entry's id).
    std::optional<QString> error;
};

// The entries of the list text that are due for this user, application
// version and moment, in their order. One-off entries already in the stored
// map (or earlier in the list) are left out.
NotificationFilterOutcome filterNotificationList(const QString &listText, OrderedMap stored, const NotificationFilterInputs &inputs);

} // namespace vesk
