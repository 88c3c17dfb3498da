#pragma once
#include "app/tunnel/servernode.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vesk {

class SecureValueStore;

// The user's current choice of node, kept encrypted under this secure value
// key so that it survives a restart.
inline constexpr const char *kNodeSelectionKey = "node";

struct NodeSelection {
    QString type;   // the tier key
    QString region; // the region code
    ServerNode selected;
};

// {"type", "region", "selected": the node's own JSON}, in that order.
QByteArray nodeSelectionToJson(const NodeSelection &selection);

// None for text that is not a JSON object or has no "selected" object. The
// restored node keeps its own "type"; a missing one stays none.
std::optional<NodeSelection> nodeSelectionFromJson(const QByteArray &json);

// Saves the choice under kNodeSelectionKey, or removes it for none.
QCoro::Task<> saveNodeSelection(SecureValueStore &secure, std::optional<NodeSelection> selection);
// The saved choice; none when nothing (readable) is saved.
QCoro::Task<std::optional<NodeSelection>> loadNodeSelection(SecureValueStore &secure);

} // namespace vesk
