/*
 * Decides which configured notifications apply to this user, version and moment, and keeps the
 * record of identifiers already handled. filterNotificationList takes the entries through one loop
 * of checks: an entry that fails a check is skipped, while a text field of the wrong type throws
 * WrongField and voids the whole list. The filter changes its own copy of the stored map and hands
 * it back only on success, so a caller must look at the error before writing the map to the
 * preferences.
 */
#include "app/content/notificationfilter.h"

#include "app/content/notificationid.h"
#include "app/foundation/apitext.h"
#include "app/foundation/preferences.h"
#include "app/foundation/user.h"
#include "app/foundation/versionrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace vesk {

namespace {

const QString kStoredKey = QStringLiteral("storedNotifications");

// Voids the whole list, naming the entry and the field at fault.
struct WrongField {
    QString reason;
};

// An explicit null counts as absent, so "include": null sets no restriction instead of one that
// nobody meets.
bool present(const QJsonObject &entry, const QString &key) {
    const QJsonValue v = entry.value(key);
    return !v.isNull() && !v.isUndefined();
}

// A field the entry gives as text, or none when absent.
std::optional<QString> textField(const QJsonObject &entry, const QString &key, const QString &idText) {
    if (!present(entry, key)) return std::nullopt;
    const QJsonValue v = entry.value(key);
    if (!v.isString()) throw WrongField{QStringLiteral("notification %1: \"%2\" is not a text").arg(idText, key)};
    return v.toString();
}

// A moment of "start_time" or "end_time": an integer counts milliseconds
// since the epoch, anything else is read as a date-time text (local time
// when it names no zone); none when it does not read.
std::optional<QDateTime> readMoment(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Beyond 2^53 a double no longer holds every whole number, so such values, like fractions,
        // go on to the text reading below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= double(qint64(1) << 53))
            return QDateTime::fromMSecsSinceEpoch(qint64(d), Qt::UTC);
    }
    return readDateTimeText(jsonTextForm(value.toVariant()).value_or(QString()));
}

// A single tag counts as a list of one.
QVariantList tagsOf(const QJsonValue &value) {
    if (value.isArray()) return value.toArray().toVariantList();
    return {value.toVariant()};
}

// False for an empty list: an empty "exclude" keeps nobody out, and an empty "include" lets nobody
// in.
bool anyMatches(const QVariantList &tags, const NotificationFilterInputs &inputs) {
    for (const QVariant &tag : tags)
        if (inputs.matchesAudience(tag)) return true;
    return false;
}

} // namespace

QString storedNotificationKey(qint64 id) { return QString::number(id); }

std::optional<QDateTime> readDateTimeText(const QString &text) {
    const std::optional<ParsedDate> parsed = tryParseDate(text);
    if (!parsed) return std::nullopt;
    // The instant is laid out as UTC to get at its date and time fields. Without a zone those same
    // fields are then taken as local time, so 09:00 here stays 09:00 on the user's clock.
    const QDateTime fields = QDateTime::fromMSecsSinceEpoch(toEpochMs(parsed->instant), Qt::UTC);
    if (parsed->hasZone) return fields;
    const QDateTime local(fields.date(), fields.time(), Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return local;
}

OrderedMap readStoredNotifications(const Preferences &prefs) {
    OrderedMap stored;
    const std::optional<QString> text = prefs.stringValue(kStoredKey);
    if (!text) return stored;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) return stored;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) stored.insert(it.key(), it.value().toVariant());
    return stored;
}

void writeStoredNotifications(Preferences &prefs, const OrderedMap &stored) {
    prefs.setValue(kStoredKey, toCompactJson(QVariant::fromValue(stored)));
}

NotificationFilterOutcome filterNotificationList(const QString &listText, OrderedMap stored, const NotificationFilterInputs &inputs) {
    NotificationFilterOutcome out;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(listText.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        out.error = QStringLiteral("the notification list is not a JSON array");
        return out;
    }
    const QJsonArray list = doc.array();
    QSet<qint64> oneOffsTaken; // one-off identifiers kept earlier in this list
    try {
        for (const QJsonValue &value : list) {
            if (!value.isObject()) throw WrongField{QStringLiteral("the notification list holds an entry that is not an object")};
            const QJsonObject entry = value.toObject();
            // An id with no text form becomes the empty text, which notificationIdOf turns into 0,
            // so such entries share one key.
            const QString idText = jsonTextForm(entry.value(QStringLiteral("id")).toVariant()).value_or(QString());
            const qint64 id = notificationIdOf(idText);
            const QString key = storedNotificationKey(id);

            const QString disabled = jsonTextForm(entry.value(QStringLiteral("disabled")).toVariant()).value_or(QString()).toLower();
            if (disabled == QLatin1String("true") || disabled == QLatin1String("1") || disabled == QLatin1String("on")) continue;
            if (disabled == QLatin1String("remove")) {
                // Forgetting the key lets a one-off with this id pass again, even later in the
                // same list, unless one was already kept earlier in it.
                stored.remove(key);
                continue;
            }

            const std::optional<QString> minVersion = textField(entry, QStringLiteral("min_version"), idText);
            if (minVersion && isVersionGreater(*minVersion, inputs.appVersion)) continue;
            const std::optional<QString> maxVersion = textField(entry, QStringLiteral("max_version"), idText);
            if (maxVersion && isVersionGreater(inputs.appVersion, *maxVersion)) continue;

            const std::optional<QString> delayText = textField(entry, QStringLiteral("delay_time"), idText);
            const bool delayed = delayText.has_value();
            // A delayed entry passes even when its key is stored, so it is planned anew on each
            // run. Because delayed entries are stored below, a one-off that follows a delayed
            // entry with the same id is dropped, but a delayed entry that follows a one-off is
            // kept.
            if (!delayed && (stored.contains(key) || oneOffsTaken.contains(id))) continue;

            if (present(entry, QStringLiteral("exclude")) && anyMatches(tagsOf(entry.value(QStringLiteral("exclude"))), inputs)) continue;
            if (present(entry, QStringLiteral("include")) && !anyMatches(tagsOf(entry.value(QStringLiteral("include"))), inputs)) continue;

            if (present(entry, QStringLiteral("start_time"))) {
                const std::optional<QDateTime> start = readMoment(entry.value(QStringLiteral("start_time")));
                // An unreadable moment drops only this entry, unlike a text field of the wrong
                // type. Both ends of the period are inclusive.
                if (!start || inputs.now < *start) continue;
            }
            if (present(entry, QStringLiteral("end_time"))) {
                const std::optional<QDateTime> end = readMoment(entry.value(QStringLiteral("end_time")));
                if (!end || *end < inputs.now) continue;
            }

            ConfiguredNotification record;
            record.notificationId = id;
            record.title = textField(entry, QStringLiteral("title"), idText).value_or(QString());
            record.payload = textField(entry, QStringLiteral("payload"), idText).value_or(QString());
            record.url = textField(entry, QStringLiteral("url"), idText);
            record.delayed = delayed;
            // Read before the branch, so a delay_unit that is not a text voids the list even for a
            // one-off.
            const std::optional<QString> unit = textField(entry, QStringLiteral("delay_unit"), idText);
            if (delayed) {
                // A text that is no integer leaves delayTime empty, and planNotifications then
                // uses 7 of the unit: "soon" with "hours" gives 7 hours.
                record.delayTime = readDecimalInteger(*delayText);
                record.delayUnit = unit.value_or(QStringLiteral("days"));
                stored.insert(key, true);
            } else {
                oneOffsTaken.insert(id);
            }
            out.records << record;
        }
    } catch (const WrongField &wrong) {
        // Entries accepted before the faulty one are dropped too, and out.stored stays empty,
        // because the changed copy is moved out only after the loop.
        out.records.clear();
        out.error = wrong.reason;
        return out;
    }
    out.stored = std::move(stored);
    return out;
}

} // namespace vesk
