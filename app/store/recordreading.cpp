/*
 * Converts loosely typed record values into integers, maps and names. integerField takes the text
 * form of a value and passes it to truncatedInteger: absent or non-numeric text gives the
 * fallback, but a number too large for qint64 leaves as StopRecordReading and ends the caller's
 * reading. decodeObjectText throws the same exception for text that is not a JSON object.
 */
#include "app/store/recordreading.h"

#include "app/foundation/user.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace vesk {

std::optional<qint64> truncatedInteger(const QString &raw) {
    const QString text = raw.trimmed();
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const auto m = plain.match(text);
    // "-.5" has whole part 0 and "7." gives 7; an empty text, a lone sign or a lone point has no
    // digit and falls through.
    if (m.hasMatch() && text != QLatin1String(".") && !(m.captured(2).isEmpty() && m.captured(3).isEmpty())) {
        const QString digits = m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2);
        bool ok = false;
        const qint64 whole = digits.toLongLong(&ok, 10);
        if (!ok) throw StopRecordReading();
        return m.captured(1) == QLatin1String("-") ? -whole : whole;
    }
    // Exponent forms and the like: parse as a number, then truncate.
    const auto d = parseDecimal(text);
    if (!d) {
        bool ok = false;
        text.toDouble(&ok);
        if (ok) throw StopRecordReading(); // infinity or NaN
        return std::nullopt;
    }
    // The bound sits just under the qint64 limit of about 9.22e18, as converting a larger double
    // is undefined; "1.5e3" gives 1500.
    if (std::fabs(*d) >= 9.2e18) throw StopRecordReading();
    return qint64(std::trunc(*d));
}

qint64 integerField(const QVariantMap &map, const QString &key, qint64 fallback) {
    const auto text = jsonTextForm(map.value(key));
    if (!text) return fallback;
    return truncatedInteger(*text).value_or(fallback);
}

QVariantMap decodeObjectText(const QString &text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw StopRecordReading();
    return doc.object().toVariantMap();
}

QString localisedName(const QVariantMap &names, const QString &lang) {
    // A key that is present wins even when its value has no text form, giving an empty name and
    // not the "cn" one.
    if (names.contains(lang)) return jsonTextForm(names.value(lang)).value_or(QString());
    return jsonTextForm(names.value(QStringLiteral("cn"))).value_or(QString());
}

} // namespace vesk
