/*
 * Takes purchases from the store's stream to their end: files them in the secure store, has the
 * backend check the receipts, completes them with the store and shows the outcome. A
 * PurchaseSubscription hands updates to handlePurchaseUpdates, which goes through the list in
 * order and awaits sendReceipt; the answer leads to onReceiptVerified or
 * onReceiptVerificationFailed. Changes to the secure map pass through changePendingTransactions,
 * whose tickets keep overlapping tasks from overwriting each other. Many coroutines hold a
 * QPointer to the object, as it may be destroyed while they are suspended.
 */
#include "app/store/storepurchases.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/signalwait.h"
#include "app/store/checkout.h"
#include "app/store/planscontroller.h"
#include "app/store/storeerrordialog.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <functional>

namespace vesk {

namespace {
const QString kPendingKey = QStringLiteral("pendingTransactions");
// These two serve both as messages compared with the checkout's failure and as stems of
// translation keys, with "_title" or "_msg" added.
const QString kRetryable = QStringLiteral("receipt_verification_error_retryable");
const QString kNonRetryable = QStringLiteral("receipt_verification_error_non_retryable");
// The delivery from which a refused receipt is given up.
constexpr qint64 kFinalAttempt = 3;

// Not judged yet, dated by the store or else now.
PendingTransaction newPendingTransaction(const StorePurchase &purchase) {
    // The store's date is text: "1700000000000" is taken as it is, while an empty or non-numeric
    // one falls back to the clock. The attempt starts at 0 because countPurchaseAttempt adds the
    // first one.
    bool ok = false;
    const qint64 date = purchase.transactionDate.toLongLong(&ok, 10);
    return PendingTransaction{0, ok ? date : QDateTime::currentMSecsSinceEpoch()};
}
} // namespace

QString purchaseKey(const StorePurchase &purchase) { return purchase.productId + purchase.purchaseId; }

PurchaseSubscription::PurchaseSubscription(StorePurchases &purchases) : m_purchases(&purchases) { resume(); }

PurchaseSubscription::~PurchaseSubscription() { pause(); }

void PurchaseSubscription::pause() {
    if (m_connection) QObject::disconnect(m_connection);
    m_connection = {};
}

void PurchaseSubscription::resume() {
    // A second resume keeps the existing connection; another one would handle each update twice.
    if (m_connection || !m_purchases) return;
    StorePurchases *purchases = m_purchases;
    // The lambda captures the StorePurchases, which is also the receiver, so the connection ends
    // with that object. Handling already started does not depend on the subscription and goes on
    // after a pause.
    m_connection = QObject::connect(&purchases->m_deps.store, &StoreFacility::purchasesUpdated, purchases,
                                    [purchases](const QList<StorePurchase> &update) {
                                        purchases->m_tasks.start(purchases->handlePurchaseUpdates(update));
                                    });
}

StorePurchases::StorePurchases(StorePurchasesDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_tasks(deps.errors) {}

bool StorePurchases::appStoreMode() const { return m_deps.context.appStoreMode(); }

bool StorePurchases::showPurchaseLoading() {
    if (m_loadingShown) return false;
    m_loadingShown = true;
    m_loading = showLoadingDialog(m_deps.dialogs);
    emit changed();
    return true;
}

void StorePurchases::closePurchaseLoading() {
    if (!m_loadingShown) return;
    m_loadingShown = false;
    m_loading.close();
    m_loading = {};
    emit changed();
}

std::unique_ptr<PurchaseSubscription> StorePurchases::subscribeToPurchaseUpdates() {
    return std::make_unique<PurchaseSubscription>(*this);
}

// The list is taken by value because the coroutine outlives the signal's argument.
QCoro::Task<> StorePurchases::handlePurchaseUpdates(QList<StorePurchase> purchases) {
    QPointer<StorePurchases> self(this);
    auto handled = qScopeGuard([self] {
        if (self) emit self->updateHandled();
    });
    // This update's count replaces that of any update still being handled.
    m_unfinished.clear();
    for (const StorePurchase &p : std::as_const(purchases))
        if (p.pendingCompletion) m_unfinished.insert(purchaseKey(p));
    emit changed();
    for (const StorePurchase &purchase : std::as_const(purchases)) {
        // Covers the sendReceipt await of the previous round, after which this object may be gone.
        if (!self) co_return;
        const QString key = purchaseKey(purchase);
        // Not awaited: its ticket is taken at the call, so the filing still comes before the count
        // or removal that follows for the same key.
        if (purchase.pendingCompletion) m_tasks.start(recordPendingTransaction(purchase, key));
        switch (purchase.status) {
        case StorePurchase::Status::Pending:
            showPurchaseLoading();
            break;
        case StorePurchase::Status::Purchased:
        case StorePurchase::Status::Restored:
            if (purchase.pendingCompletion) {
                // Awaited so that the receipts of one update go out one after another; a checkout
                // started while another runs is skipped.
                VESK_AWAIT(sendReceipt(purchase, key));
            }
            break;
        case StorePurchase::Status::Error:
        case StorePurchase::Status::Canceled: {
            if (purchase.pendingCompletion) {
                StoreFacility &store = m_deps.store;
                // The store is told first. Should that throw, the key stays in the unfinished set
                // and the filed entry is kept.
                VESK_AWAIT(store.completePurchase(purchase));
                if (!self) co_return;
                m_unfinished.remove(key);
                emit changed();
                m_tasks.start(removePendingTransaction(key));
            }
            // Both outcomes close the loading dialog, but only an error shows a message; a
            // canceled purchase ends quietly.
            closePurchaseLoading();
            if (purchase.status == StorePurchase::Status::Error && m_deps.navigator.mounted())
                showErrorDialog(m_deps.l10n.translate(QStringLiteral("iap_store_purchase_error")), purchase.error.value_or(QString()));
            break;
        }
        }
    }
}

QCoro::Task<> StorePurchases::sendReceipt(StorePurchase purchase, QString key) {
    QPointer<StorePurchases> self(this);
    // A product missing from the map does not stop the check: the receipt is still sent, with
    // mappedPid, name and amount empty.
    std::shared_ptr<Plan> plan;
    if (const auto it = m_deps.plans.productMap().constFind(purchase.productId); it != m_deps.plans.productMap().cend())
        plan = it->plan;
    const std::optional<StoreProductInfo> product = plan ? plan->storeProduct : std::nullopt;
    // A source such as "google_play" becomes "googleplay"; the same form later names the store in
    // the translated messages.
    QString source = purchase.verificationSource;
    source.remove(QLatin1Char('_'));
    // The backend reads the fields in this order.
    OrderedMap fields{{QStringLiteral("verificationData"), purchase.verificationData},
                      {QStringLiteral("bid"), m_deps.context.bundleID().value_or(QString())},
                      {QStringLiteral("pid"), purchase.productId},
                      {QStringLiteral("mappedPid"), plan ? plan->pid.value_or(QString()) : QString()},
                      {QStringLiteral("name"), product ? product->name : QString()},
                      {QStringLiteral("amount"), product ? product->amount : QString()}};
    PlansController &plans = m_deps.plans;
    VESK_AWAIT_AS(const PlansController::CheckoutOutcome outcome, plans.checkout(source, fields));
    if (!self) co_return;
    // Skipped (another checkout runs) or the session ended: the store
    // delivers the purchase again and it is checked then.
    if (outcome.done()) {
        VESK_AWAIT(onReceiptVerified(purchase, key));
    } else if (outcome.failed()) {
        // The exception's type decides the verdict: ReceiptUnanswered means no judgement, any
        // other exception counts as one. The handlers only set the flag, since co_await is not
        // allowed inside a catch block.
        bool verdict = true;
        try {
            std::rethrow_exception(outcome.error);
        } catch (const ReceiptUnanswered &) {
            verdict = false;
        } catch (...) {
        }
        VESK_AWAIT(onReceiptVerificationFailed(purchase, key, source, outcome.message(), verdict));
    }
}

QCoro::Task<> StorePurchases::onReceiptVerified(StorePurchase purchase, QString key) {
    QPointer<StorePurchases> self(this);
    // The purchase is completed with the store before success is shown, so an exception there
    // keeps the success page from opening.
    VESK_AWAIT(finishPendingPurchase(purchase, key));
    if (!self) co_return;
    closePurchaseLoading();
    // Not awaited, so the status page need not wait for the refresh.
    m_tasks.start(m_deps.account.refreshUserStatus());
    if (m_deps.navigator.mounted()) {
        OpenRouteOptions route;
        route.query = QVariantMap{{QStringLiteral("status"), QStringLiteral("success")}};
        m_deps.navigator.startOpenRoute(QStringLiteral("paymentStatus"), route);
    }
    m_deps.analytics.logEvent(QStringLiteral("payment_success"));
}

QCoro::Task<> StorePurchases::onReceiptVerificationFailed(StorePurchase purchase, QString key, QString source, QString message,
                                                          bool verdict) {
    QPointer<StorePurchases> self(this);
    const LocalisationController &l10n = m_deps.l10n;
    QString title = l10n.translate(QStringLiteral("checkout_failed"));
    QString msg = message;
    const QVariantMap params{{QStringLiteral("store"), l10n.translate(source)}};
    bool final = false;
    // Without a verdict the stored count stays as it is and final stays false, so being unable to
    // reach the backend never uses up an attempt.
    if (verdict) {
        VESK_AWAIT_AS(const qint64 attempt, countPurchaseAttempt(purchase, key));
        if (!self) co_return;
        // With a limit of 3, the first and second judged deliveries leave the purchase open unless
        // the message is the non-retryable one; the third ends it whatever the message.
        final = attempt >= kFinalAttempt;
    }
    // On the last attempt a retryable message turns into the non-retryable one, so the branches
    // below finish the purchase. Another text such as "Bad receipt" is kept and gets " -- " and
    // the translated explanation added.
    if (final) {
        if (msg == kRetryable) msg = kNonRetryable;
        else if (msg != kNonRetryable)
            msg += QStringLiteral(" -- ") + l10n.translate(kNonRetryable + QStringLiteral("_msg"), params);
    }
    // The purchase is left uncompleted here, so the store delivers it again for another check.
    if (msg == kRetryable) {
        title = l10n.translate(kRetryable + QStringLiteral("_title"), params);
        msg = l10n.translate(kRetryable + QStringLiteral("_msg"), params);
    } else if (msg == kNonRetryable) {
        title = l10n.translate(kNonRetryable + QStringLiteral("_title"), params);
        msg = l10n.translate(kNonRetryable + QStringLiteral("_msg"), params);
        // A receipt the backend refuses for good is never paid for: the
        // store stops delivering it.
        if (verdict) {
            VESK_AWAIT(finishPendingPurchase(purchase, key));
        }
    } else if (final) {
        // Reached with a message that is neither of the two codes, once the attempts are used up.
        VESK_AWAIT(finishPendingPurchase(purchase, key));
    }
    // One test serves both finishing awaits above; nothing between them and here touches a member.
    if (!self) co_return;
    closePurchaseLoading();
    if (m_deps.navigator.mounted()) showErrorDialog(title, msg);
}

// Shared by verified and given-up receipts. The count drops and views are told before the secure
// entry goes, and the caller continues only after that entry has been dealt with.
QCoro::Task<> StorePurchases::finishPendingPurchase(StorePurchase purchase, QString key) {
    QPointer<StorePurchases> self(this);
    StoreFacility &store = m_deps.store;
    VESK_AWAIT(store.completePurchase(purchase));
    if (!self) co_return;
    m_unfinished.remove(key);
    emit changed();
    VESK_AWAIT(removePendingTransaction(key));
}

void StorePurchases::showErrorDialog(const QString &title, const QString &message) {
    m_deps.dialogs.open(buildStoreErrorDialog(title, message));
}

// Waits in a loop because turnEnded wakes all waiters: when m_serving goes from 3 to 4, ticket 4
// proceeds and ticket 5 waits again.
QCoro::Task<> StorePurchases::awaitTurn(quint64 ticket) {
    while (m_serving != ticket) co_await untilSignal(this, &StorePurchases::turnEnded);
}

void StorePurchases::endTurn() {
    // Raised before the signal, as the woken waiters compare their ticket with it.
    ++m_serving;
    emit turnEnded();
}

QCoro::Task<PendingTransactions> StorePurchases::loadPendingTransactions() {
    SecureValueStore &secure = m_deps.secure;
    VESK_AWAIT_AS(const std::optional<QJsonValue> stored, secure.readJson(kPendingKey));
    PendingTransactions map;
    if (!stored || !stored->isObject()) co_return map;
    const QJsonObject object = stored->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        PendingTransaction t;
        // An entry that is no object, or has no attempt, reads as 0 attempts.
        t.attempt = entry.value(QStringLiteral("attempt")).toInteger();
        // A missing date stays empty instead of becoming 0, and writePendingTransactions leaves it
        // out again.
        if (entry.contains(QStringLiteral("transactionDate"))) t.transactionDate = entry.value(QStringLiteral("transactionDate")).toInteger();
        map.insert(it.key(), t);
    }
    co_return map;
}

QCoro::Task<> StorePurchases::writePendingTransactions(const PendingTransactions &map) {
    SecureValueStore &secure = m_deps.secure;
    // An empty map is stored as no value rather than as "{}"; loading treats both as empty.
    if (map.isEmpty()) {
        VESK_AWAIT(secure.write(kPendingKey, std::nullopt));
        co_return;
    }
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QJsonObject entry{{QStringLiteral("attempt"), it->attempt}};
        if (it->transactionDate) entry.insert(QStringLiteral("transactionDate"), *it->transactionDate);
        object.insert(it.key(), entry);
    }
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    VESK_AWAIT(secure.write(kPendingKey, text));
}

QCoro::Task<PendingTransactions> StorePurchases::changePendingTransactions(std::function<bool(PendingTransactions &)> change) {
    QPointer<StorePurchases> self(this);
    // Taken before the first suspension, so turns follow the order of the calls.
    const quint64 ticket = m_nextTicket++;
    VESK_AWAIT(awaitTurn(ticket));
    // Made only once the turn has come, and run even when the load or write throws; otherwise
    // m_serving would stand still and later tickets would wait forever.
    auto next = qScopeGuard([self] {
        if (self) self->endTurn();
    });
    VESK_AWAIT_AS(PendingTransactions map, loadPendingTransactions());
    // A change that returns false skips the write, but the caller still gets the map as loaded.
    if (change(map)) {
        VESK_AWAIT(writePendingTransactions(map));
    }
    co_return map;
}

QCoro::Task<> StorePurchases::recordPendingTransaction(StorePurchase purchase, QString key) {
    VESK_AWAIT(changePendingTransactions([purchase, key](PendingTransactions &map) {
        // A purchase delivered again keeps its entry; replacing it would set the attempts back to
        // 0 and the limit would never be reached.
        if (map.contains(key)) return false;
        map.insert(key, newPendingTransaction(purchase));
        return true;
    }));
}

QCoro::Task<qint64> StorePurchases::countPurchaseAttempt(StorePurchase purchase, QString key) {
    VESK_AWAIT_AS(const PendingTransactions map, changePendingTransactions([purchase, key](PendingTransactions &map) {
                      auto it = map.find(key);
                      // The entry can be absent, for instance when the stored map was unreadable;
                      // it is then filed here and this delivery counts as 1.
                      if (it == map.end()) it = map.insert(key, newPendingTransaction(purchase));
                      ++it->attempt;
                      return true;
                  }));
    // Read from the map returned by this very turn, so a later change cannot alter the number.
    co_return map.value(key).attempt;
}

QCoro::Task<> StorePurchases::removePendingTransaction(QString key) {
    // Removing a key that is not there returns false and causes no write.
    VESK_AWAIT(changePendingTransactions([key](PendingTransactions &map) { return map.remove(key) > 0; }));
}

} // namespace vesk
