#include "app/tunnel/servernode.h"

#include "app/tunnel/orderedjson.h"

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
    if (whole >= 9.2e18 || whole <= -9.2e18) throw StopReading{};
    return qint64(whole);
}

std::optional<qint64> readStamp(const QJsonValue &value) {
    const std::optional<QString> text = jsonValueText(value);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

bool readFlag(const QJsonValue &value) { return jsonValueText(value) == QStringLiteral("true"); }

QJsonValue textOrNull(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

} // namespace

ServerNode serverNodeFromJson(const QJsonObject &json, const std::optional<QString> &defaultType) {
    ServerNode node;
    try {
        const QJsonValue type = json.value(QLatin1String("type"));
        if (type.isString()) node.type = type.toString();
        else if (type.isUndefined() || type.isNull()) node.type = defaultType;
        else throw StopReading{};
        node.id = jsonValueText(json.value(QLatin1String("id")));
        node.name = jsonValueText(json.value(QLatin1String("name")));
        node.host = jsonValueText(json.value(QLatin1String("host")));
        node.ip = jsonValueText(json.value(QLatin1String("ip")));
        node.statusIp = jsonValueText(json.value(QLatin1String("status_ip")));
        if (!node.statusIp || node.statusIp->isEmpty()) node.statusIp = node.ip;
        node.port = jsonValueText(json.value(QLatin1String("port")));
        node.region = jsonValueText(json.value(QLatin1String("region")));
        node.provider = jsonValueText(json.value(QLatin1String("provider")));
        node.maxOnline = readMaxOnline(json.value(QLatin1String("max_online")));
        node.ipv6Enabled = readFlag(json.value(QLatin1String("ipv6_enable")));
        node.disabled = readFlag(json.value(QLatin1String("disable")));
        node.probeStamp = readStamp(json.value(QLatin1String("ms")));
    } catch (const StopReading &) {
        // The record is still used with the fields read so far.
    }
    return node;
}

QByteArray serverNodeToJson(const ServerNode &node) {
    OrderedJsonObject out;
    out.add(QStringLiteral("type"), textOrNull(node.type));
    out.add(QStringLiteral("id"), textOrNull(node.id));
    out.add(QStringLiteral("name"), textOrNull(node.name));
    out.add(QStringLiteral("host"), textOrNull(node.host));
    out.add(QStringLiteral("ip"), textOrNull(node.ip));
    out.add(QStringLiteral("status_ip"), textOrNull(node.statusIp));
    out.add(QStringLiteral("port"), textOrNull(node.port));
    out.add(QStringLiteral("region"), textOrNull(node.region));
    out.add(QStringLiteral("provider"), textOrNull(node.provider));
    out.add(QStringLiteral("max_online"), QJsonValue(node.maxOnline));
    out.add(QStringLiteral("ipv6_enable"), QJsonValue(node.ipv6Enabled));
    out.add(QStringLiteral("disable"), QJsonValue(node.disabled));
    out.add(QStringLiteral("ms"), node.probeStamp ? QJsonValue(*node.probeStamp) : QJsonValue(QJsonValue::Null));
    return out.toJson();
}

QString ServerNode::toString() const { return QString::fromUtf8(serverNodeToJson(*this)); }

} // namespace vesk
