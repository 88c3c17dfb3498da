#pragma once
#include "app/store/plan.h"

#include <QVariantMap>

namespace vesk {

class LocalisationController;

// What one plan card shows, as texts: id, pid, name, devices (devices and
// data), duration, struckDays and bonus (empty without a bonus), price,
// listPrice (empty without one), ribbon (empty without one), badge.
QVariantMap planCard(const Plan &plan, const QString &type, const LocalisationController &l10n, bool storeMode = false);

} // namespace vesk
