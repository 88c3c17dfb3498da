#pragma once
#include "app/store/plan.h"

#include <QString>

#include <optional>

namespace vesk {

// Plan prices, all in integer cents of CNY: the backend's price map holds
// cents and nothing here goes through floating point.

// The price under a currency key ("cny" in any case reads "rmb"); 0 when the
// plan has no price map, no value under the key or an unreadable one.
qint64 planPrice(const Plan &plan, const QString &currency = QStringLiteral("rmb"));
// The price for a number of devices: the plan's price scales with the
// devices over its own (a plan of fewer than one device counts as one).
qint64 planTotal(const Plan &plan, qint64 devices);
// The CNY text of an amount of cents, with at most two decimals ("¥59.7").
QString formatCents(qint64 cents);
// The plan's display price: the store's own text when asked for and present,
// else the amount (the plan's price when none) in CNY.
QString formatPlanPrice(const Plan &plan, bool useStorePrice = false, std::optional<qint64> amount = std::nullopt);
// The struck-through price; none without "rmb", or when the map holds no
// "rmb_display" (a missing list price is no price of 0).
std::optional<qint64> listPlanPrice(const Plan &plan);
QString listPriceText(const Plan &plan, bool storeMode);
bool hasListPrice(const Plan &plan, bool storeMode);

} // namespace vesk
