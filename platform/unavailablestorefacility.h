#pragma once
#include "platform/storefacility.h"

namespace vesk {

// The store of a build that is not sold through a store: it is unavailable,
// knows no products, refuses every purchase and never delivers one.
class UnavailableStoreFacility : public StoreFacility {
    Q_OBJECT
public:
    using StoreFacility::StoreFacility;

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<StoreProductQuery> queryProducts(QStringList productIds) override;
    QCoro::Task<StoreBuyOutcome> buy(QString productId, QString applicationUserName, bool consumable) override;
    QCoro::Task<> completePurchase(StorePurchase purchase) override;

    static QString unavailableMessage();
};

} // namespace vesk
