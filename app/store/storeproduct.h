#pragma once
#include "app/store/plan.h"

#include <QString>

#include <optional>

namespace vesk {

struct StoreProduct;

// The price text as the store formats it, with a line break after its
// leading run of Latin letters when the currency symbol has more than one
// character ("US$19.99" with "US$" becomes "US\n$19.99").
QString splitCurrencyPrefix(const QString &currencySymbol, const QString &priceText);
// A decimal price text in whole cents, cut toward zero; none when it is not
// a decimal number. Read digit by digit so that no cent is lost to rounding.
std::optional<qint64> priceCents(const QString &priceText);
// The receipt's amount text: the plan's CNY cents and the store's price in
// cents of its currency, {"rmb": 1990, "usd": 1999}.
QString storeAmountText(qint64 planRmbCents, const QString &currencyCode, const QString &priceText);
// Fills the plan's store product from the store's; nothing without one.
// lang: the language of the plan's name, used when the store gives no title.
void attachStoreProduct(Plan &plan, const StoreProduct *product, const QString &lang);

} // namespace vesk
