/*
 * Turns a node choice into compact JSON text and back, and keeps that text in the secure store
 * under one key. Saving serialises first and then writes; loading reads the text and passes it
 * through the same parser, so nothing stored and text that does not parse both come back as no
 * choice.
 */
#include "app/connection/nodeselection.h"

#include "app/foundation/orderedjson.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/securevaluestore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

QByteArray nodeSelectionToJson(const NodeSelection &selection) {
    const OrderedMap out{{QStringLiteral("type"), selection.type},
                         {QStringLiteral("region"), selection.region},
                         {QStringLiteral("selected"), QVariant::fromValue(serverNodeToMap(selection.selected))}};
    return toCompactJson(QVariant::fromValue(out)).toUtf8();
}

std::optional<NodeSelection> nodeSelectionFromJson(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject obj = doc.object();
    const QJsonValue selected = obj.value(QLatin1String("selected"));
    // The node is the one part that must be there: {"type":"free"} alone gives none, while a
    // choice whose type or region yields no text still loads with that field empty.
    if (!selected.isObject()) return std::nullopt;
    NodeSelection out;
    out.type = jsonValueText(obj.value(QLatin1String("type"))).value_or(QString());
    out.region = jsonValueText(obj.value(QLatin1String("region"))).value_or(QString());
    out.selected = serverNodeFromJson(selected.toObject(), std::nullopt);
    return out;
}

QCoro::Task<> saveNodeSelection(SecureValueStore &secure, std::optional<NodeSelection> selection) {
    std::optional<QString> text;
    if (selection) text = QString::fromUtf8(nodeSelectionToJson(*selection));
    VESK_AWAIT(secure.write(QString::fromLatin1(kNodeSelectionKey), text));
}

QCoro::Task<std::optional<NodeSelection>> loadNodeSelection(SecureValueStore &secure) {
    VESK_AWAIT_AS(const std::optional<QString> text, secure.read(QString::fromLatin1(kNodeSelectionKey)));
    if (!text) co_return std::nullopt;
    co_return nodeSelectionFromJson(text->toUtf8());
}

} // namespace vesk
