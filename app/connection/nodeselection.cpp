#include "app/connection/nodeselection.h"

#include "app/connection/orderedjson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

QByteArray nodeSelectionToJson(const NodeSelection &selection) {
    OrderedJsonObject out;
    out.add(QStringLiteral("type"), selection.type);
    out.add(QStringLiteral("region"), selection.region);
    out.addRaw(QStringLiteral("selected"), serverNodeToJson(selection.selected));
    return out.toJson();
}

std::optional<NodeSelection> nodeSelectionFromJson(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject obj = doc.object();
    const QJsonValue selected = obj.value(QLatin1String("selected"));
    if (!selected.isObject()) return std::nullopt;
    NodeSelection out;
    out.type = jsonValueText(obj.value(QLatin1String("type"))).value_or(QString());
    out.region = jsonValueText(obj.value(QLatin1String("region"))).value_or(QString());
    out.selected = serverNodeFromJson(selected.toObject(), std::nullopt);
    return out;
}

} // namespace vesk
