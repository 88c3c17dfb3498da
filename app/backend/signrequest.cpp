/*
 * Computes the digests that accompany backend requests, in one form for query strings and one for
 * field maps. Both add the timestamp before hashing, so the digest covers it.
 */
#include "app/backend/signrequest.h"

#include "app/foundation/apitext.h"

#include <QDateTime>

namespace vesk {

QString substituteForSigning(QString text, const QString &table) {
    static const char order[] = "&0123456789";
    // Each pass works on the text the earlier ones left: if the table turns "&" into "5", that "5"
    // is replaced again when the loop reaches "5". A table shorter than eleven characters leaves
    // the remaining ones unchanged.
    for (int i = 0; i < 11; ++i) {
        const QChar replacement = i < table.size() ? table.at(i) : QChar(QLatin1Char(order[i]));
        text.replace(QLatin1Char(order[i]), replacement);
    }
    return text;
}

QString signRequest(const QString &query, qint64 timestampMs, const QString &table) {
    const QString stamped = query + querySeparator(query) + QStringLiteral("timestamp=") + QString::number(timestampMs);
    const QString digest = md5Hex(substituteForSigning(stamped, table));
    return stamped + querySeparator(stamped) + QStringLiteral("sign=") + digest;
}

namespace {
QString plainText(const QVariant &v) {
    // A null string becomes empty text, while other null or invalid values become the word "null".
    if (!v.isValid() || v.isNull()) return v.typeId() == QMetaType::QString ? QString() : QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return toCompactJson(v);
    default:
        if (v.typeId() == qMetaTypeId<OrderedMap>()) return toCompactJson(v);
        return toCompactJson(v).remove(QLatin1Char('"'));
    }
}
} // namespace

QString signRequest(OrderedMap &fields, int version, qint64 timestampMs, const QString &table) {
    // This changes the caller's map, but the digest is only returned, not inserted.
    fields.insert(QStringLiteral("timestamp"), timestampMs);
    const OrderedMap sorted = fields.sortedByKey();
    if (version <= 2) return md5Hex(substituteForSigning(toCompactJson(QVariant::fromValue(sorted)), table));
    QString joined;
    // Pairs are joined without a separator: b=2 and a=true at timestamp 5 give
    // "a=trueb=2timestamp=5".
    for (const auto &[key, value] : sorted.entries()) joined += key + QLatin1Char('=') + plainText(value);
    return md5Hex(joined);
}

} // namespace vesk
