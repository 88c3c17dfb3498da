#pragma once
#include "app/foundation/brandassets.h"

#include <QString>

namespace vesk {

class LocalisationController;
class NodeController;

// The name of a region code for the current language: the node holder's
// region names for the code, then for its base code; failing that the
// application's own texts of the same; failing that the code itself.
QString regionDisplayName(const NodeController &nodes, const LocalisationController &l10n, const QString &code);

// The label key of a tier: "vip" is the top tier ("node_svip"), "regular"
// the middle one ("node_vip"), any other tier the free one ("node_free").
QString tierLabelKey(const QString &tier);

} // namespace vesk
