#pragma once
#include "platform/storefacility.h"

namespace vesk {

// A scripted store: answers from its fields, records buys and completions,
// and delivers whatever purchase updates a test asks for.
class FakeStoreFacility : public StoreFacility {
public:
    struct Buy {
        QString productId;
        QString applicationUserName;
        bool consumable = false;
    };

    QCoro::Task<bool> isAvailable() override {
        ++availabilityQuestions;
        co_return available;
    }
    QCoro::Task<StoreProductQuery> queryProducts(QStringList productIds) override {
        queries << productIds;
        StoreProductQuery answer{{}, queryError};
        for (const StoreProduct &p : std::as_const(products))
            if (productIds.contains(p.id)) answer.products << p;
        co_return answer;
    }
    QCoro::Task<StoreBuyOutcome> buy(QString productId, QString applicationUserName, bool consumable) override {
        buys << Buy{productId, applicationUserName, consumable};
        co_return buyOutcome;
    }
    QCoro::Task<> completePurchase(StorePurchase purchase) override {
        completed << purchase;
        co_return;
    }

    // Emits the update `times` times, as the store does with a purchase that
    // stays unfinished.
    void deliver(const QList<StorePurchase> &purchases, int times = 1) {
        for (int i = 0; i < times; ++i) emit purchasesUpdated(purchases);
    }
    int completions(const QString &productId, const QString &purchaseId) const {
        int n = 0;
        for (const StorePurchase &p : completed) n += p.productId == productId && p.purchaseId == purchaseId;
        return n;
    }

    bool available = false;
    int availabilityQuestions = 0;
    QList<StoreProduct> products;
    std::optional<QString> queryError;
    StoreBuyOutcome buyOutcome{true, QString()};
    QList<QStringList> queries;
    QList<Buy> buys;
    QList<StorePurchase> completed;
};

} // namespace vesk
