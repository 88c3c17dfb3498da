/*
 * Answers every store request at once with a negative result, so callers can use the same
 * interface where no store exists. Queries and purchases carry the same message text.
 */
#include "platform/unavailablestorefacility.h"

namespace vesk {

QString UnavailableStoreFacility::unavailableMessage() { return QStringLiteral("The store is not available on this system."); }

QCoro::Task<bool> UnavailableStoreFacility::isAvailable() { co_return false; }

QCoro::Task<StoreProductQuery> UnavailableStoreFacility::queryProducts(QStringList) {
    // The error is set, which tells this empty product list from a store that merely knew none of
    // the identifiers.
    co_return StoreProductQuery{{}, unavailableMessage()};
}

QCoro::Task<StoreBuyOutcome> UnavailableStoreFacility::buy(QString, QString, bool) {
    co_return StoreBuyOutcome{false, unavailableMessage()};
}

// Nothing was ever delivered, so there is nothing to finish.
QCoro::Task<> UnavailableStoreFacility::completePurchase(StorePurchase) { co_return; }

} // namespace vesk
