#pragma once
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace vesk {

// The parameters of one navigation: the extra when it is a map, else the
// query of the location (all texts).
struct RouteParams {
    QVariantMap values;
    bool fromExtra = false;

    static RouteParams from(const QUrl &location, const QVariant &extra);
    std::optional<QString> text(const QString &key) const;
    QString text(const QString &key, const QString &fallback) const;
    // isTruthy of the parameter; none when it is missing.
    std::optional<bool> flag(const QString &key) const;
};

// Route arguments' small helpers: an optional as a map value (null when none),
// a whole decimal number.
QVariant optionalValue(const std::optional<QString> &v);
QVariant optionalValue(const std::optional<bool> &v);
QVariant optionalValue(const std::optional<qint64> &v);
std::optional<qint64> optionalWholeNumber(const std::optional<QString> &text);
// prev is read only from an extra map: links and query strings cannot set it.
QString routePrev(const RouteParams &p, const QString &fallback);

} // namespace vesk
