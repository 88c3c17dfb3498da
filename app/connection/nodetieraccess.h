#pragma once
#include <QString>

#include <optional>

namespace vesk {

// Whether a saved node of a tier is out of reach for the current user and
// must be dropped: a "vip" node for anyone below "vip", a "regular" node for
// a "free" user. Without a user (userType none) or a selection, nothing is dropped.
bool tierAccessClearsSelection(const std::optional<QString> &userType, const std::optional<QString> &selectionType);

} // namespace vesk
