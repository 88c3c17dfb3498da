/*
 * Reads an entry of the price list into a Plan, turns a Plan back into an ordered map or a text,
 * and decides the order of two plans. The reading helpers report unusable data by throwing
 * StopRecordReading, which is caught here, so a bad record costs fields rather than the whole
 * list. The name stays raw in the Plan and is resolved for a language only when asked for.
 */
#include "app/store/plan.h"

#include "app/foundation/user.h"
#include "app/store/recordreading.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vesk {

namespace {
// An absent text becomes an explicit null, which keeps it apart from an empty one.
QVariant optText(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant::fromValue(nullptr); }
} // namespace

// Only a text whose very first character is "{" is decoded as a per-language object; if that fails
// the name is empty, not the raw text.
QString planName(const QString &rawName, const QString &lang) {
    if (rawName.isEmpty()) return {};
    if (!rawName.startsWith(QLatin1Char('{'))) return rawName;
    try {
        return localisedName(decodeObjectText(rawName), lang);
    } catch (const StopRecordReading &) {
        return {};
    }
}

QString Plan::name(const QString &lang) const { return planName(rawName, lang); }

// The order of the reads matters: the first one that throws ends the reading, earlier fields keep
// their values and later ones their defaults. If "time" throws, the price and rmb are kept, but
// the flow, link, name and store identifiers are not filled.
Plan parsePlan(const QVariantMap &entry, bool storeProducts, const QString &channel) {
    Plan p;
    auto text = [&](const char *key) { return jsonTextForm(entry.value(QLatin1String(key))); };
    try {
        p.id = entry.contains(QStringLiteral("id")) && !entry.value(QStringLiteral("id")).isNull() ? text("id") : text("ID");
        p.pid = text("pid");
        p.type = text("type").value_or(QString());
        p.method = text("method").value_or(QString());
        // A missing weight and one that is no number both end up as 100.
        if (const auto w = text("weight")) p.weight = parseDecimal(*w).value_or(100);
        // The price is itself a text holding an object. A missing one reads as "{}", so the price
        // is then an empty map, not absent.
        const QVariantMap price = decodeObjectText(text("price").value_or(QStringLiteral("{}")));
        p.price = price;
        p.rmb = integerField(price, QStringLiteral("rmb"), 0);
        p.rmb_display = integerField(price, QStringLiteral("rmb_display"), 0);
        p.time = integerField(entry, QStringLiteral("time"), 0);
        p.time_display = integerField(price, QStringLiteral("time_display"), 0);
        // Only a real boolean counts; the text "true" or the number 1 reads as false.
        auto isTrue = [&](const char *key) {
            const QVariant v = price.value(QLatin1String(key));
            return v.typeId() == QMetaType::Bool && v.toBool();
        };
        p.popular = isTrue("popular");
        p.recommended = isTrue("recommended");
        // A time of 44640 with a time_display of 43200 leaves a bonus of 1440 minutes, one day.
        p.bonusTime = p.time - p.time_display;
        p.flow = integerField(entry, QStringLiteral("flow"), 0);
        p.link = integerField(entry, QStringLiteral("link"), 0);
        p.rawName = text("name").value_or(QString());
        p.desc = text("desc");
    } catch (const StopRecordReading &) {
        return p;
    }
    // For store builds the desc holds an object that maps a channel to its list of product
    // identifiers.
    if (storeProducts) {
        try {
            const QVariant ids = decodeObjectText(p.desc.value_or(QStringLiteral("{}"))).value(channel);
            if (ids.typeId() == QMetaType::QVariantList)
                for (const QVariant &id : ids.toList()) {
                    const QString s = jsonTextForm(id).value_or(QString());
                    if (!p.storeProductIds.contains(s)) p.storeProductIds << s;
                }
        } catch (const StopRecordReading &) {
            // A failure here drops the identifiers alone, including those already collected; the
            // rest of the plan stands.
            p.storeProductIds.clear();
        }
    }
    return p;
}

// The type and the store product data are not in the map, so it does not carry the whole Plan. The
// name is the raw one, possibly still a per-language object.
OrderedMap planToMap(const Plan &p) {
    return OrderedMap{{QStringLiteral("id"), optText(p.id)},
                      {QStringLiteral("pid"), optText(p.pid)},
                      {QStringLiteral("name"), p.rawName},
                      {QStringLiteral("weight"), p.weight},
                      {QStringLiteral("price"), p.price ? QVariant(*p.price) : QVariant::fromValue(nullptr)},
                      {QStringLiteral("method"), p.method},
                      {QStringLiteral("rmb"), p.rmb},
                      {QStringLiteral("rmb_display"), p.rmb_display},
                      {QStringLiteral("time_display"), p.time_display},
                      {QStringLiteral("popular"), p.popular},
                      {QStringLiteral("recommended"), p.recommended},
                      {QStringLiteral("time"), p.time},
                      {QStringLiteral("bonusTime"), p.bonusTime},
                      {QStringLiteral("flow"), p.flow},
                      {QStringLiteral("link"), p.link},
                      {QStringLiteral("desc"), optText(p.desc)}};
}

QString Plan::toString() const {
    QString out = QStringLiteral("Plan { id ") + id.value_or(QStringLiteral("null"));
    const OrderedMap map = planToMap(*this);
    for (const auto &[key, value] : map.entries()) {
        // Already written at the front of the text.
        if (key == QLatin1String("id")) continue;
        out += QStringLiteral(", ") + key + QLatin1Char(' ') + jsonTextForm(value).value_or(QStringLiteral("null"));
    }
    return out + QStringLiteral(" }");
}

int comparePlans(const Plan &a, const Plan &b) {
    if (a.weight != b.weight) return a.weight < b.weight ? -1 : 1;
    if (a.rmb != b.rmb) return a.rmb > b.rmb ? -1 : 1;
    // Compared as numbers, so 12 goes before 9, which a text comparison would turn round. A
    // missing or non-numeric pid counts as 0.
    auto pidOf = [](const Plan &p) -> qint64 {
        if (!p.pid) return 0;
        bool ok = false;
        const qint64 v = p.pid->toLongLong(&ok, 10);
        return ok ? v : 0;
    };
    const qint64 pa = pidOf(a), pb = pidOf(b);
    if (pa != pb) return pa > pb ? -1 : 1;
    return 0;
}

} // namespace vesk
