#pragma once
#include "app/foundation/orderedjson.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk {

// One VPN server as the backend's node list describes it. Optional texts stay
// empty (none) when the node list leaves them out, so a stored record reads
// back exactly as it was written.
struct ServerNode {
    std::optional<QString> type;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> host;
    std::optional<QString> ip;
    std::optional<QString> statusIp;
    std::optional<QString> port;
    std::optional<QString> region;
    std::optional<QString> provider;
    qint64 maxOnline = 0;
    bool ipv6Enabled = false;
    bool disabled = false;
    std::optional<qint64> probeStamp; // milliseconds since the epoch of the last probe

    // The node list and the saved selection name the same server when these
    // four agree; names and regions may change between lists.
    bool operator==(const ServerNode &other) const {
        return id == other.id && host == other.host && ip == other.ip && port == other.port;
    }
    bool operator!=(const ServerNode &other) const { return !(*this == other); }

    // For logs only.
    QString toString() const;
};

// Reads one node object. defaultType stands in for a missing "type" (the tier
// key of the node list; none when a saved selection is restored). A value that
// cannot be read ends the reading there; what was read so far is kept.
ServerNode serverNodeFromJson(const QJsonObject &json, const std::optional<QString> &defaultType = std::nullopt);

// The thirteen keys in their fixed order, as compact JSON text.
// The stored form, keys in a fixed order.
OrderedMap serverNodeToMap(const ServerNode &node);
QByteArray serverNodeToJson(const ServerNode &node);

// The text form the node list's values are read with: texts as they are,
// whole numbers without a fraction, booleans as "true"/"false"; none for null
// or a missing key.
std::optional<QString> jsonValueText(const QJsonValue &value);

} // namespace vesk
