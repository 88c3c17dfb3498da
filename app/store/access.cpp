/*
 * Turns one order entry of a server reply into an Access, and an Access back into an ordered map
 * or a debug text. Reading is tolerant: parseAccess() keeps the fields it got before a bad one.
 * compareAccesses() supplies the display order.
 */
#include "app/store/access.h"

#include "app/foundation/user.h"
#include "app/store/recordreading.h"

namespace vesk {

namespace {
// An absent value becomes an explicit null, so its key stays in the map with a null value.
QVariant optText(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant::fromValue(nullptr); }
QVariant optDate(const std::optional<Instant> &v) { return v ? QVariant(formatUtcDateTime(*v)) : QVariant::fromValue(nullptr); }
} // namespace

// The fields are read in order, and StopRecordReading ends only its own block: a bad "end" leaves
// link and name at their defaults but keeps oid, and the amount is still read.
Access parseAccess(const QVariantMap &entry, const QString &lang, Instant now) {
    Access a;
    auto text = [&](const char *key) { return jsonTextForm(entry.value(QLatin1String(key))); };
    try {
        a.oid = text("oid");
        a.type = text("type").value_or(QString());
        a.state = text("state");
        a.payNum = text("payno");
        if (const auto t = text("paytime")) a.payTime = parseServerDate(*t);
        a.time = integerField(entry, QStringLiteral("time"), 0);
        if (const auto t = text("end")) a.end = parseServerDate(*t);
        if (a.end) {
            // Whole seconds, cut toward zero: an end 90.5 s ahead gives 90, while one 0.9 s ahead
            // or already past gives 0.
            const qint64 left = std::chrono::duration_cast<std::chrono::seconds>(*a.end - now).count();
            a.secondsLeft = left < 1 ? 0 : left;
        }
        a.link = integerField(entry, QStringLiteral("link"), 0);
        const auto name = text("name");
        if (!name) throw StopRecordReading();
        // A name starting with a brace is an object of names by language; other text is used as it
        // stands.
        if (!name->isEmpty() && name->startsWith(QLatin1Char('{'))) a.name = localisedName(decodeObjectText(*name), lang);
        else a.name = *name;
    } catch (const StopRecordReading &) {
    }
    try {
        // A missing amount is read as an empty object, so payAmount is then set but empty, not
        // absent.
        const QVariantMap amount = decodeObjectText(text("payamount").value_or(QStringLiteral("{}")));
        a.payAmount = amount;
        a.rmb = integerField(amount, QStringLiteral("rmb"), 0);
    } catch (const StopRecordReading &) {
    }
    return a;
}

// secondsLeft is left out, as it depends on the moment of parsing.
OrderedMap accessToMap(const Access &a) {
    return OrderedMap{{QStringLiteral("oid"), optText(a.oid)},
                      {QStringLiteral("name"), a.name},
                      {QStringLiteral("type"), a.type},
                      {QStringLiteral("state"), optText(a.state)},
                      {QStringLiteral("payNum"), optText(a.payNum)},
                      {QStringLiteral("payTime"), optDate(a.payTime)},
                      {QStringLiteral("payAmount"), a.payAmount ? QVariant(*a.payAmount) : QVariant::fromValue(nullptr)},
                      {QStringLiteral("rmb"), a.rmb},
                      {QStringLiteral("time"), a.time},
                      {QStringLiteral("end"), optDate(a.end)},
                      {QStringLiteral("link"), a.link}};
}

QString Access::toString() const {
    const OrderedMap map = accessToMap(*this);
    auto v = [&](const char *key) { return jsonTextForm(map.value(QLatin1String(key))).value_or(QStringLiteral("null")); };
    return QStringLiteral("Access { oid: ") + v("oid") + QStringLiteral(", name: ") + v("name") + QStringLiteral(", type: ") +
           v("type") + QStringLiteral(", payNum: ") + v("payNum") + QStringLiteral(", payTime: ") + v("payTime") +
           QStringLiteral(", payAmount: ") + v("payAmount") + QStringLiteral(", rmb: ") + v("rmb") + QStringLiteral(", time: ") +
           v("time") + QStringLiteral(", end: ") + v("end") + QStringLiteral(", link: ") + v("link") +
           QStringLiteral(", state: ") + v("state") + QStringLiteral(" }");
}

// Payments at 10:00, none and 12:00 sort as 12:00, 10:00, none.
int compareAccesses(const Access &a, const Access &b) {
    if (!a.payTime && !b.payTime) return 0;
    if (!a.payTime) return 1;
    if (!b.payTime) return -1;
    if (*a.payTime == *b.payTime) return 0;
    return *a.payTime > *b.payTime ? -1 : 1;
}

} // namespace vesk
