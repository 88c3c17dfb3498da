#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/dialogservice.h"
#include "platform/storefacility.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AccountController;
class AnalyticsService;
class AppContext;
class ErrorReporter;
class LocalisationController;
class Navigator;
class PlansController;
class SecureValueStore;

struct StorePurchasesDeps {
    StoreFacility &store;
    PlansController &plans;
    AccountController &account;
    SecureValueStore &secure;
    AppContext &context;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    AnalyticsService &analytics;
    const ErrorReporter &errors;
};

// One purchase awaiting completion as the secure store keeps it: stream
// deliveries the backend judged, and when it was bought.
struct PendingTransaction {
    qint64 attempt = 0;
    std::optional<qint64> transactionDate; // epoch milliseconds
};
using PendingTransactions = QHash<QString, PendingTransaction>;

// The product identifier followed by the purchase identifier.
QString purchaseKey(const StorePurchase &purchase);

class StorePurchases;

// A listener on the store's purchase stream. Paused, it lets updates pass
// (the store delivers unfinished purchases again); it ends with its owner.
class PurchaseSubscription {
public:
    explicit PurchaseSubscription(StorePurchases &purchases);
    ~PurchaseSubscription();
    PurchaseSubscription(const PurchaseSubscription &) = delete;
    PurchaseSubscription &operator=(const PurchaseSubscription &) = delete;
    bool paused() const { return !m_connection; }
    void pause();
    void resume();

private:
    QPointer<StorePurchases> m_purchases;
    QMetaObject::Connection m_connection;
};

// The in-app purchase path after the buy: every update of the store's
// purchase stream, the receipt of each paid purchase checked by the backend,
// the purchase finished once the backend has judged it for good, and the
// count of judged deliveries kept in the secure value "pendingTransactions".
// Also the purchase state the products page shares: the one loading dialog
// and the purchases still awaiting completion.
class StorePurchases : public QObject {
    Q_OBJECT
public:
    explicit StorePurchases(StorePurchasesDeps deps, QObject *parent = nullptr);

    // Whether this build sells through the platform store at all.
    bool appStoreMode() const;
    bool purchaseLoadingShown() const { return m_loadingShown; }
    // Purchases of the latest update still awaiting completion; derived from
    // their keys, so a purchase finished twice cannot count below zero.
    int pendingPurchaseCount() const { return int(m_unfinished.size()); }
    // Shows the purchase loading dialog unless it is up; false when it was.
    bool showPurchaseLoading();
    // Closes the dialog showPurchaseLoading opened, and nothing else.
    void closePurchaseLoading();

    std::unique_ptr<PurchaseSubscription> subscribeToPurchaseUpdates();
    QCoro::Task<> handlePurchaseUpdates(QList<StorePurchase> purchases);

    // The secure map; empty when missing or damaged. The read-modify-writes
    // below run one at a time, in the order they were started.
    QCoro::Task<PendingTransactions> loadPendingTransactions();
    // Files the purchase when it is not filed yet.
    QCoro::Task<> recordPendingTransaction(StorePurchase purchase, QString key);
    // One more judged delivery; the count that includes it.
    QCoro::Task<qint64> countPurchaseAttempt(StorePurchase purchase, QString key);
    QCoro::Task<> removePendingTransaction(QString key);

Q_SIGNALS:
    void changed();
    // Every update handled to its end (tests wait for this).
    void updateHandled();
    // One read-modify-write of the secure map ended; the next may start.
    void turnEnded();

private:
    friend class PurchaseSubscription;
    QCoro::Task<> sendReceipt(StorePurchase purchase, QString key);
    QCoro::Task<> onReceiptVerified(StorePurchase purchase, QString key);
    // verdict: the backend judged the receipt; otherwise it was not reached
    // and the delivery neither counts nor ends the purchase.
    QCoro::Task<> onReceiptVerificationFailed(StorePurchase purchase, QString key, QString source, QString message, bool verdict);
    QCoro::Task<> finishPendingPurchase(StorePurchase purchase, QString key);
    // Waits for the turn of one read-modify-write of the secure map.
    QCoro::Task<> awaitTurn(quint64 ticket);
    void endTurn();
    QCoro::Task<> writePendingTransactions(const PendingTransactions &map);
    // Applies one change to the secure map in its turn, writing it back when
    // the change says so; the map as it then stands.
    QCoro::Task<PendingTransactions> changePendingTransactions(std::function<bool(PendingTransactions &)> change);
    void showErrorDialog(const QString &title, const QString &message);

    StorePurchasesDeps m_deps;
    bool m_loadingShown = false;
    DialogHandle m_loading;
    QSet<QString> m_unfinished;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    TaskScope m_tasks;
};

} // namespace vesk
