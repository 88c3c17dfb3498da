#pragma once
#include "app/account/requestoutcome.h"
#include "app/foundation/viewservices.h"
#include "app/store/plan.h"
#include "app/store/tokenload.h"
#include "platform/storefacility.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AccountController;
class ApiClient;
class AppContext;
class DialogService;
class LocalisationController;

struct LoadPlansOptions {
    bool showIAP = false;
    std::optional<std::chrono::microseconds> maxAge;
};

// The shared state holder of the price list: regular, VIP and points plans.
// A plan is shared between its list and the product map.
class PlansController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Plans)
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool checkoutBusy READ checkoutBusy NOTIFY changed)
public:
    // The one the composition root bound to the asking engine.
    static PlansController *create(QQmlEngine *engine, QJSEngine *) { return boundViewService<PlansController>(engine); }
    using PlanList = QList<std::shared_ptr<Plan>>;

    // A store product and the plan it was matched to (none until matched).
    struct StoreProductEntry {
        StoreProduct productDetail;
        std::shared_ptr<Plan> plan;
    };

    // store: the platform's in-app purchase store; dialogs show its product
    // query's failure.
    PlansController(ApiClient &api, AccountController &account, AppContext &context, const LocalisationController &l10n,
                    StoreFacility &store, DialogService &dialogs, QObject *parent = nullptr)
        : QObject(parent), m_api(api), m_account(account), m_context(context), m_l10n(l10n), m_store(store),
          m_dialogs(dialogs) {}

    bool loading() const { return m_loading; }
    bool checkoutBusy() const { return m_checkoutBusy; }
    QVariantMap response() const { return m_response; }
    const PlanList &regularPlans() const { return m_regular; }
    const PlanList &vipPlans() const { return m_vip; }
    const PlanList &pointPlans() const { return m_point; }
    std::optional<bool> storeAvailable() const { return m_storeAvailable; }
    // Store product identifier -> the product and its plan.
    const QHash<QString, StoreProductEntry> &productMap() const { return m_productMap; }
    StoreFacility &store() const { return m_store; }

    using Outcome = RequestOutcome<PlanList>;
    using CheckoutOutcome = RequestOutcome<QVariantMap>;

    // Loads the price list of a method ("", "buy" or "point"; others load
    // "buy") when its freshness asks for it; done with every plan loaded.
    // A load for another token than the one on its way goes out at once,
    // and the older answer is dropped.
    QCoro::Task<Outcome> loadPlans(QString method, QString token, LoadPlansOptions options = {});
    // The session ended: forgets plans, products, freshness and the orders
    // its checkouts issued; does not notify.
    void resetPlans();
    // Turns a plan and payment method into a payment order: the store
    // receipt for "appstore"/"googleplay", the crypto order for "usdt", the
    // web order otherwise (fields "pid", "currency", "link"). Skipped, with
    // nothing sent, while another checkout runs.
    QCoro::Task<CheckoutOutcome> checkout(QString method, OrderedMap fields);
    // A web or crypto order this run's checkout answered for the account
    // signed in now, by its order id; none for an empty or unknown id, or for
    // an order of an account signed out since or of another account. Payment
    // pages take where and how much to pay only from here, never from a link.
    std::optional<QVariantMap> issuedPayment(const QString &oid) const;
    // Sends a redemption code (trimmed by the caller), then reads the user's
    // status again; done with the backend's reply.
    QCoro::Task<RequestOutcome<QVariantMap>> redeemCard(QString code);
    // Ends the session when the message says so (none returned); otherwise
    // the error with a readable message.
    QCoro::Task<HandledFailure> handlePlansError(std::exception_ptr error, bool notify = true);

Q_SIGNALS:
    void changed();

private:
    // Keeps the answer for the account it was issued to, its method filled
    // in with the chosen one when missing.
    void rememberPayment(QVariantMap &answer, const QString &method, const QString &account);
    // The account signed in now: its uid, empty without one.
    QString currentAccount() const;
    // Asks the store for the wanted products and matches them to the plans,
    // VIP plans first; each product goes to one plan, each plan gets one.
    QCoro::Task<> mapStoreProducts(QStringList wanted, QString token, bool showIAP);

    ApiClient &m_api;
    AccountController &m_account;
    AppContext &m_context;
    const LocalisationController &m_l10n;
    QVariantMap m_response;
    PlanList m_regular;
    PlanList m_vip;
    PlanList m_point;
    StoreFacility &m_store;
    DialogService &m_dialogs;
    std::optional<bool> m_storeAvailable;
    QHash<QString, StoreProductEntry> m_productMap;
    bool m_loading = false;
    bool m_checkoutBusy = false;
    struct IssuedPayment {
        QVariantMap answer;
        QString account; // the uid it was issued to
    };
    QHash<QString, IssuedPayment> m_issuedPayments;
    QHash<QString, TokenLoad> m_loads; // by freshness key: "plans", "plansbuy", "planspoint"
};

// GET of the price list; throws ApiError or MessageError.
QCoro::Task<QVariantMap> fetchPrices(ApiClient &api, QString method, QString token);

} // namespace vesk
