/*
 * Converts server records between JSON and ServerNode. Values other than the type are first
 * brought to one text form, so a number and a string with the same digits read alike; the count,
 * flags and stamp are then parsed from that text. Reading runs in a fixed order, and an unusable
 * value stops it through an internal exception that leaves the later fields at their defaults.
 * Writing goes through an ordered map that holds every key, with null for a none.
 */
#include "app/tunnel/servernode.h"

#include "app/foundation/orderedjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>

namespace vesk {

std::optional<QString> jsonValueText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers go through qint64 to lose the fraction: 443.0 gives "443", while 1.5 falls
        // through and gives "1.5". The bound keeps the cast in range.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

namespace {

// Thrown to end a record early; serverNodeFromJson catches it, so its callers never see it.
struct StopReading {};

// "max_online": the text read as a decimal number with the fraction dropped.
// Unreadable text gives 0; an infinite or not-a-number value cannot be held
// as an integer and ends the reading.
qint64 readMaxOnline(const QJsonValue &value) {
    const std::optional<QString> text = jsonValueText(value);
    if (!text) return 0;
    const QString t = text->trimmed();
    static const QStringList nonFinite{QStringLiteral("Infinity"), QStringLiteral("+Infinity"),
                                       QStringLiteral("-Infinity"), QStringLiteral("NaN")};
    if (nonFinite.contains(t)) throw StopReading{};
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return 0;
    if (!std::isfinite(d)) throw StopReading{};
    const double whole = std::trunc(d);
    // The bounds lie just inside the qint64 range, outside which the cast below is undefined.
    // Within them "12.9" gives 12 and "-3.7" gives -3.
    if (whole >= 9.2e18 || whole <= -9.2e18) throw StopReading{};
    return qint64(whole);
}

// Accepts whole decimal numbers only: "1700" gives 1700, while "17.5" or empty text gives none.
// Unlike readMaxOnline, it never ends the record.
std::optional<qint64> readStamp(const QJsonValue &value) {
    const std::optional<QString> text = jsonValueText(value);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// JSON true and the string "true" both switch a flag on; a missing key, 1 or "True" leaves it off.
bool readFlag(const QJsonValue &value) { return jsonValueText(value) == QStringLiteral("true"); }

QVariant textOrNull(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant::fromValue(nullptr); }

} // namespace

ServerNode serverNodeFromJson(const QJsonObject &json, const std::optional<QString> &defaultType) {
    ServerNode node;
    try {
        const QJsonValue type = json.value(QLatin1String("type"));
        // A number, boolean, array or object as the type ends the reading before any field is set,
        // so the node comes back with its defaults.
        if (type.isString()) node.type = type.toString();
        else if (type.isUndefined() || type.isNull()) node.type = defaultType;
        else throw StopReading{};
        node.id = jsonValueText(json.value(QLatin1String("id")));
        node.name = jsonValueText(json.value(QLatin1String("name")));
        node.host = jsonValueText(json.value(QLatin1String("host")));
        node.ip = jsonValueText(json.value(QLatin1String("ip")));
        node.statusIp = jsonValueText(json.value(QLatin1String("status_ip")));
        // An empty status_ip falls back just as a missing one does, and the copy is what
        // serverNodeToMap later writes.
        if (!node.statusIp || node.statusIp->isEmpty()) node.statusIp = node.ip;
        node.port = jsonValueText(json.value(QLatin1String("port")));
        node.region = jsonValueText(json.value(QLatin1String("region")));
        node.provider = jsonValueText(json.value(QLatin1String("provider")));
        // The order matters: a max_online of 1e30 throws here, so both flags stay false and the
        // stamp stays none even if their keys are valid.
        node.maxOnline = readMaxOnline(json.value(QLatin1String("max_online")));
        node.ipv6Enabled = readFlag(json.value(QLatin1String("ipv6_enable")));
        node.disabled = readFlag(json.value(QLatin1String("disable")));
        node.probeStamp = readStamp(json.value(QLatin1String("ms")));
    } catch (const StopReading &) {
        // The record is still used with the fields read so far.
    }
    return node;
}

OrderedMap serverNodeToMap(const ServerNode &node) {
    return OrderedMap{{QStringLiteral("type"), textOrNull(node.type)},
                      {QStringLiteral("id"), textOrNull(node.id)},
                      {QStringLiteral("name"), textOrNull(node.name)},
                      {QStringLiteral("host"), textOrNull(node.host)},
                      {QStringLiteral("ip"), textOrNull(node.ip)},
                      {QStringLiteral("status_ip"), textOrNull(node.statusIp)},
                      {QStringLiteral("port"), textOrNull(node.port)},
                      {QStringLiteral("region"), textOrNull(node.region)},
                      {QStringLiteral("provider"), textOrNull(node.provider)},
                      {QStringLiteral("max_online"), node.maxOnline},
                      {QStringLiteral("ipv6_enable"), node.ipv6Enabled},
                      {QStringLiteral("disable"), node.disabled},
                      {QStringLiteral("ms"), node.probeStamp ? QVariant(*node.probeStamp) : QVariant::fromValue(nullptr)}};
}

QByteArray serverNodeToJson(const ServerNode &node) { return toCompactJson(QVariant::fromValue(serverNodeToMap(node))).toUtf8(); }

QString ServerNode::toString() const { return QString::fromUtf8(serverNodeToJson(*this)); }

} // namespace vesk
