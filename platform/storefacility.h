#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// A product the store sells, as the store describes it.
struct StoreProduct {
    enum class PeriodUnit { Day, Week, Month, Year };
    struct Period {
        int units = 0;
        PeriodUnit unit = PeriodUnit::Month;
    };

    QString id;
    QString title;       // in the user's language; may be empty
    QString description;
    QString priceText;   // formatted for display, currency included ("HK$38.00")
    QString rawPrice;    // the price as a decimal text ("38.00")
    QString currencyCode;   // "HKD"
    QString currencySymbol; // "HK$"
    QString subscriptionGroup; // empty unless the product is a subscription
    std::optional<Period> period; // a subscription's period, when it has one

    bool isSubscription() const { return !subscriptionGroup.isEmpty(); }
    // "day", "week", "month" or "year".
    static QString unitName(PeriodUnit unit);
};

struct StoreProductQuery {
    QList<StoreProduct> products; // those of the asked identifiers the store knows
    std::optional<QString> error; // the store's message, when it reported one
};

// A purchase as the store reports it on its purchase stream.
struct StorePurchase {
    enum class Status { Pending, Purchased, Restored, Error, Canceled };

    QString productId;
    QString purchaseId;        // empty when the store gave none
    Status status = Status::Pending;
    // Still to be completed by the application (on the store: every status
    // but pending); the store delivers it again until it is.
    bool pendingCompletion = false;
    QString transactionDate;    // epoch milliseconds as text; empty when none
    QString verificationData;   // for the backend's receipt check
    QString verificationSource; // the store's word, such as "app_store"
    std::optional<QString> error; // the store's message, for status Error
};

struct StoreBuyOutcome {
    bool started = false;
    QString error; // the store's message when it refused
};

// The platform's in-app purchase store.
class StoreFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StoreFacility() override = default;

    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<StoreProductQuery> queryProducts(QStringList productIds) = 0;
    // applicationUserName: the opaque account word the store keeps with the purchase.
    virtual QCoro::Task<StoreBuyOutcome> buy(QString productId, QString applicationUserName, bool consumable) = 0;
    // Finishes the purchase so the store stops delivering it.
    virtual QCoro::Task<> completePurchase(StorePurchase purchase) = 0;

signals:
    // One update of the purchase stream: new purchases and unfinished ones
    // delivered again.
    void purchasesUpdated(const QList<vesk::StorePurchase> &purchases);
};

} // namespace vesk
