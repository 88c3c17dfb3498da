/*
 * Fetches the points history, prepares its entries for a table and exchanges points for a plan.
 * parsePointsHistoryItem works on one entry at a time and adds the keys the table reads;
 * comparePointsHistoryItems relies on its "date" key, so entries must be parsed before they are
 * sorted. The two requests share one pattern: an "error" in the reply is thrown as ApiError before
 * anything else in it is read.
 */
#include "app/account/pointshistory.h"

#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/apitext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/user.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

namespace {

// The description's JSON object; none for a plain text or anything that
// does not read as one object.
std::optional<QVariantMap> descriptionObject(const QVariant &desc) {
    // A missing description counts as an empty object, not as plain text, so the referral and
    // redeem cases below still run their object branch and clear any item.
    if (!desc.isValid() || desc.isNull()) return QVariantMap();
    const QString text = jsonTextForm(desc).value_or(QString());
    // The brace test keeps ordinary text away from the JSON parser, and a JSON list is turned down
    // as well.
    if (text.isEmpty() || !text.startsWith(QLatin1Char('{'))) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object().toVariantMap();
}

// A text value as the cell shows it; none for a map, a list or nothing.
std::optional<QString> plainText(const QVariant &value) {
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList) return std::nullopt;
    return jsonTextForm(value);
}

} // namespace

QVariantMap parsePointsHistoryItem(QVariantMap entry, const QString &lang) {
    const QString kDate = QStringLiteral("date");
    const QString kItem = QStringLiteral("activityItem");
    // A "date" that came with the entry must not survive, since the sort takes the key's presence
    // to mean that "created" could be read.
    entry.remove(kDate);
    if (const std::optional<Instant> created = parseServerDate(entry.value(QStringLiteral("created"))))
        entry.insert(kDate, QDateTime::fromMSecsSinceEpoch(toEpochMs(*created)).toLocalTime());

    const QVariant desc = entry.value(QStringLiteral("desc"));
    const bool present = desc.isValid() && !desc.isNull();
    const QString descText = present ? jsonTextForm(desc).value_or(QString()) : QString();
    std::optional<QVariantMap> object;
    // Plain text becomes the item as it was sent. The object stays unset in that case, so the
    // branches by type below leave this item alone.
    if (present && (descText.isEmpty() || !descText.startsWith(QLatin1Char('{')))) entry.insert(kItem, desc);
    else object = descriptionObject(desc);

    const QString type = entry.value(QStringLiteral("type")).toString();
    // Stays in place for any type not named below.
    QString activity = QStringLiteral("not_applicable");
    if (type == QLatin1String("referral")) {
        activity = QStringLiteral("history_user_signup");
        if (object) {
            // A name that is itself a map or a list cannot fill the text, so the item is removed.
            const std::optional<QString> name = plainText(object->value(QStringLiteral("name")));
            if (name) entry.insert(kItem, *name);
            else entry.remove(kItem);
        }
    } else if (type == QLatin1String("redeem")) {
        activity = QStringLiteral("history_redeem");
        if (object) {
            // A name that is not per language names no plan the table can show.
            const QVariant names = object->value(QStringLiteral("name"));
            entry.remove(kItem);
            if (names.typeId() == QMetaType::QVariantMap) {
                const QVariantMap byLang = names.toMap();
                const std::optional<QString> name =
                    plainText(byLang.contains(lang) ? byLang.value(lang) : byLang.value(QStringLiteral("cn")));
                if (name) entry.insert(kItem, *name);
            }
        }
    } else if (type == QLatin1String("referee_buy")) {
        activity = QStringLiteral("referee_buy_desc");
    } else if (type == QLatin1String("adjustment")) {
        activity = QStringLiteral("point_adjustment_desc");
    }
    entry.insert(QStringLiteral("activity"), activity);
    return entry;
}

bool comparePointsHistoryItems(const QVariantMap &a, const QVariantMap &b) {
    const QString kDate = QStringLiteral("date");
    const bool aDated = a.contains(kDate);
    const bool bDated = b.contains(kDate);
    // With just one side dated, that side goes first. Two undated entries are equal in both
    // directions, as a sort requires of its comparison.
    if (aDated != bDated) return aDated;
    if (!aDated) return false;
    return a.value(kDate).toDateTime() > b.value(kDate).toDateTime();
}

QCoro::Task<QVariantMap> fetchPointsExchange(ApiClient &api, QString token, QString pid) {
    GetOptions get;
    get.rawBody = true;
    // "award=five" is part of every exchange the backend takes.
    get.query = {{QStringLiteral("pid"), pid}, {QStringLiteral("token"), token}};
    // The fixed parameters are already part of the path; the plan and the token come from the
    // query map.
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=exchange&award=five"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return reply;
    // Any status other than "ok", a missing one included, counts as a refusal.
    throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
}

QCoro::Task<QVariantMap> fetchPointsHistory(ApiClient &api, QString token) {
    GetOptions get;
    get.query = {{QStringLiteral("token"), token}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/api/app/user/points_history"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    // "data" that is missing or not a map gives an empty map, not an exception.
    co_return reply.value(QStringLiteral("data")).toMap();
}

} // namespace vesk
