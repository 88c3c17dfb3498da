/*
 * Turns a navigation into one map of values and reads typed arguments from it. The accessors build
 * on each other: flag and the fallback overload go through the optional text, so a missing,
 * invalid or null value counts as absent in all of them.
 */
#include "app/ui/routeparams.h"

#include "app/foundation/versionrules.h"

#include <QUrlQuery>

namespace vesk {

namespace {
QString textOf(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}
} // namespace

RouteParams RouteParams::from(const QUrl &location, const QVariant &extra) {
    RouteParams p;
    // A map wins even when it is empty; the query is then not consulted at all.
    if (extra.typeId() == QMetaType::QVariantMap) {
        p.values = extra.toMap();
        p.fromExtra = true;
        return p;
    }
    const QUrlQuery query(location);
    // The first of repeated keys is kept: "?a=1&a=2" gives a = "1".
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (!p.values.contains(item.first)) p.values.insert(item.first, item.second);
    return p;
}

std::optional<QString> RouteParams::text(const QString &key) const {
    const auto it = values.constFind(key);
    if (it == values.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
    return textOf(*it);
}

QString RouteParams::text(const QString &key, const QString &fallback) const { return text(key).value_or(fallback); }

std::optional<bool> RouteParams::flag(const QString &key) const {
    const auto t = text(key);
    if (!t) return std::nullopt;
    return isTruthy(*t);
}

QVariant optionalValue(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant optionalValue(const std::optional<bool> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant optionalValue(const std::optional<qint64> &v) { return v ? QVariant(*v) : QVariant(); }

std::optional<qint64> optionalWholeNumber(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    // Text such as "12.5", or a number beyond 64 bits, clears ok and yields none instead of a
    // misleading 0.
    const qint64 n = text->toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

QString routePrev(const RouteParams &p, const QString &fallback) {
    if (p.fromExtra) {
        if (auto prev = p.text(QStringLiteral("prev"))) return *prev;
    }
    return fallback;
}

} // namespace vesk
