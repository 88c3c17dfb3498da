#include "app/store/planscontroller.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/storeproduct.h"
#include "app/store/storeerrordialog.h"
#include "app/ui/dialogservice.h"

#include <QPointer>

#include <algorithm>

namespace vesk {

QCoro::Task<QVariantMap> fetchPrices(ApiClient &api, QString method, QString token) {
    GetOptions get;
    get.rawBody = true;
    get.query = {{QStringLiteral("method"), method}, {QStringLiteral("token"), token}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=price"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
    co_return reply;
}

void PlansController::resetPlans() {
    for (TokenLoad &load : m_loads) load.drop();
    m_response.clear();
    m_regular.clear();
    m_vip.clear();
    m_point.clear();
    m_productMap.clear();
    // The orders that session's checkouts issued are its own: a link to one
    // must not open its pay page under the next account.
    m_issuedPayments.clear();
    // A load of the session that ended is dropped when it comes back; the
    // next session's load must not wait for it.
    m_loading = false;
    for (const char *suffix : {"", "buy", "point"}) {
        m_api.markFetched(QStringLiteral("plans"), FetchMarkOptions{true, std::nullopt, QLatin1String(suffix)});
        m_api.freshness().setInFlight(QStringLiteral("plans") + QLatin1String(suffix), false);
    }
}

QCoro::Task<PlansController::Outcome> PlansController::loadPlans(QString method, QString token, LoadPlansOptions options) {
    QPointer<PlansController> self(this);
    ApiClient *api = &m_api;
    const QString lang = m_context.lang();
    if (!method.isEmpty() && method != QLatin1String("buy") && method != QLatin1String("point")) method = QStringLiteral("buy");
    const QString key = QStringLiteral("plans") + method;
    FetchRefreshOptions fresh;
    fresh.suffix = method;
    fresh.lang = lang;
    fresh.useServerTime = false;
    fresh.maxAge = options.maxAge;
    // A load for another token (the account changed meanwhile) goes out at
    // once: the one on its way answers for the old account.
    const bool takesOver = m_loads.value(key).running() && !m_loads.value(key).runs(token);
    if (!takesOver && !api->needsRefresh(QStringLiteral("plans"), fresh)) co_return Outcome{};
    m_loading = true;
    api->freshness().setInFlight(key, true);
    const quint64 turn = m_loads[key].start(token);
    // The load ends: the flags go down unless a later load holds them.
    const auto finish = [this, api, key, turn] {
        m_loading = false;
        api->freshness().setInFlight(key, false);
        m_loads[key].finish(turn);
    };
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(const QVariantMap reply, fetchPrices(*api, method, token));
        if (!self) co_return Outcome{};
        const QString currentToken = m_account.current() ? m_account.current()->token : QString();
        // An answer for a session that is gone, for lists reset since or
        // for a token a later load replaced must not fill them; after a
        // reset or a later load the flags belong to whatever load runs now.
        if (!m_loads.value(key).counts(turn)) co_return Outcome{};
        if (!token.isEmpty() && token != currentToken) {
            finish();
            co_return Outcome{};
        }
        m_response = reply;
        FetchMarkOptions mark;
        mark.suffix = method;
        mark.lang = lang;
        api->markFetched(QStringLiteral("plans"), mark);
        if (method.isEmpty() || method == QLatin1String("buy")) {
            m_vip.clear();
            m_regular.clear();
            m_productMap.clear();
        }
        if (method.isEmpty() || method == QLatin1String("point")) m_point.clear();
        const bool storeProducts = m_context.appStoreMode();
        const QString channel = AppContext::channel();
        QStringList wanted;
        for (const QVariant &v : reply.value(QStringLiteral("prices")).toList()) {
            auto plan = std::make_shared<Plan>(parsePlan(v.toMap(), storeProducts, channel));
            if (plan->method == QLatin1String("point")) m_point << plan;
            else if (plan->type == QLatin1String("vip")) m_vip << plan;
            else m_regular << plan;
            for (const QString &id : std::as_const(plan->storeProductIds))
                if (!wanted.contains(id)) wanted << id;
        }
        VESK_AWAIT(mapStoreProducts(wanted, token, options.showIAP));
        if (!self || !m_loads.value(key).counts(turn)) co_return Outcome{};
        auto less = [](const std::shared_ptr<Plan> &a, const std::shared_ptr<Plan> &b) { return comparePlans(*a, *b) < 0; };
        std::stable_sort(m_point.begin(), m_point.end(), less);
        std::stable_sort(m_vip.begin(), m_vip.end(), less);
        std::stable_sort(m_regular.begin(), m_regular.end(), less);
        const PlanList loaded = m_point + m_regular + m_vip;
        finish();
        if (m_context.lang() == lang) {
            emit changed();
            co_return Outcome::doneWith(loaded);
        }
        // The language changed while the list was on its way: load it again in the new one.
        LoadPlansOptions again = options;
        again.maxAge.reset();
        VESK_AWAIT_AS(const Outcome reloaded, loadPlans(method, token, again));
        co_return reloaded.kind == Outcome::Kind::Skipped ? Outcome::doneWith(loaded) : reloaded;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return Outcome{Outcome::Kind::Failed, std::nullopt, failure};
    if (!m_loads.value(key).counts(turn)) co_return Outcome{}; // a failure of a session that ended or an older token
    finish();
    VESK_AWAIT_AS(const HandledFailure handled, handlePlansError(failure, false));
    co_return Outcome::handled(handled);
}

QCoro::Task<> PlansController::mapStoreProducts(QStringList wanted, QString token, bool showIAP) {
    QPointer<PlansController> self(this);
    StoreFacility &store = m_store;
    if ((showIAP || (!wanted.isEmpty() && !token.isEmpty())) && !m_storeAvailable) {
        VESK_AWAIT_AS(const bool available, store.isAvailable());
        if (!self) co_return;
        m_storeAvailable = available;
    }
    if (wanted.isEmpty() || token.isEmpty() || !*m_storeAvailable) co_return;
    VESK_AWAIT_AS(const StoreProductQuery query, store.queryProducts(wanted));
    if (!self) co_return;
    if (query.error) {
        m_dialogs.open(buildStoreErrorDialog(m_l10n.translate(QStringLiteral("iap_store_products_error")), *query.error));
    }
    for (const StoreProduct &product : query.products) m_productMap.insert(product.id, StoreProductEntry{product, nullptr});
    if (m_productMap.isEmpty()) co_return;
    const QString lang = m_l10n.language();
    for (const auto &plan : m_vip + m_regular) {
        for (const QString &id : std::as_const(plan->storeProductIds)) {
            auto it = m_productMap.find(id);
            if (it == m_productMap.end() || it->plan) continue;
            attachStoreProduct(*plan, &it->productDetail, lang);
            it->plan = plan;
            break;
        }
    }
}

QCoro::Task<HandledFailure> PlansController::handlePlansError(std::exception_ptr error, bool notify) {
    QPointer<PlansController> self(this);
    std::optional<QString> message = errorMessageOf(error);
    if (!message) {
        message = m_l10n.translate(QStringLiteral("unexpected_error"));
        error = std::make_exception_ptr(MessageError(message));
    }
    VESK_AWAIT_AS(const bool ended, m_account.endSessionOnError(*message));
    if (ended) co_return HandledFailure{};
    if (self && notify) emit changed();
    co_return HandledFailure{error};
}

} // namespace vesk
