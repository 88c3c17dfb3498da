/*
 * Decides which plan cards the store page's tabs show and what a tap on one does. The lists and
 * the status text are worked out anew on each read, so the changed signal only has to make views
 * read again. A tap runs from tapCard to onStorePlanTapped, which asks for an account, selects the
 * plan on the page or starts buyStoreProduct. That coroutine ends once the store has answered the
 * buy request; the purchase itself then goes on in StorePurchases.
 */
#include "app/store/storeproductsstate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/apitext.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/plancards.h"
#include "app/store/planscontroller.h"
#include "app/store/storeerrordialog.h"
#include "app/store/storepurchases.h"
#include "app/store/storestate.h"
#include "app/ui/dialogservice.h"
#include "app/ui/screenstate.h"

#include <QPointer>
#include <QScopeGuard>

namespace vesk {

// no_iap_show_plan is read once here, while the review switch is asked again on each call of
// keepsPlainPlans.
StoreProductsState::StoreProductsState(StoreScreenDeps deps, StoreState &page, QObject *parent)
    : QObject(parent), m_deps(deps), m_page(page),
      m_noIapShowPlan(readConfigSwitch(deps.config, QStringLiteral("no_iap_show_plan"), QStringLiteral("on"))),
      m_tasks(deps.errors) {
    // The cards carry the page's selection, so a change there must make views read them again.
    connect(&m_page, &StoreState::changed, this, &StoreProductsState::changed);
    connect(&m_deps.purchases, &StorePurchases::changed, this, &StoreProductsState::changed);
}

// The review switch wins: while it is on, plans without a store product are left out whatever the
// config says.
bool StoreProductsState::keepsPlainPlans() const { return m_noIapShowPlan && !m_deps.config.appReviewSwitch(); }

bool StoreProductsState::showLists() const { return m_deps.plans.storeAvailable().value_or(false) || keepsPlainPlans(); }

QString StoreProductsState::statusText() const {
    if (showLists()) return QString();
    // A value here can only be false, as true would have shown the lists; no value means the store
    // has not answered yet.
    return m_deps.l10n.translate(m_deps.plans.storeAvailable() ? QStringLiteral("iap_store_unavailable")
                                                               : QStringLiteral("iap_store_connecting"));
}

QList<std::shared_ptr<Plan>> StoreProductsState::listedPlans(const QString &type) const {
    const auto &all = type == QLatin1String("vip") ? m_deps.plans.vipPlans() : m_deps.plans.regularPlans();
    if (keepsPlainPlans()) return all;
    QList<std::shared_ptr<Plan>> out;
    for (const auto &plan : all)
        if (plan->storeProduct) out << plan;
    return out;
}

QVariantList StoreProductsState::cards(const QString &type) const {
    QVariantList out;
    if (!showLists()) return out;
    const QString selected = m_page.hasSelection() ? m_page.selectedId() : QString();
    for (const auto &plan : listedPlans(type)) {
        QVariantMap card = planCard(*plan, type, m_deps.l10n, true);
        // hasSelection is tested again because a plan without an id compares as an empty string
        // and would otherwise look selected when nothing is.
        card.insert(QStringLiteral("selected"), m_page.hasSelection() && plan->id.value_or(QString()) == selected);
        out << card;
    }
    return out;
}

// The index counts in listedPlans, the list the cards are built from; one beyond its end is
// ignored.
void StoreProductsState::tapCard(const QString &type, int index) {
    const auto plans = listedPlans(type);
    if (index >= 0 && index < plans.size()) onStorePlanTapped(plans.at(index));
}

void StoreProductsState::onStorePlanTapped(std::shared_ptr<Plan> plan) {
    // The page's preset is the first tap's to replace.
    m_page.clearPreset();
    if (!m_deps.account.isSignedIn()) {
        m_tasks.start(m_deps.prompts.showAccountRequiredPrompt());
        return;
    }
    if (!plan || !plan->storeProduct || plan->storeProduct->productId.isEmpty()) {
        m_page.selectPlan(std::move(plan));
        return;
    }
    // The coroutine holds its own shared pointer, so clearing the page's selection next does not
    // take the plan away from it.
    m_tasks.start(buyStoreProduct(plan));
    m_page.selectPlan(nullptr);
}

QCoro::Task<> StoreProductsState::buyStoreProduct(std::shared_ptr<Plan> plan) {
    QPointer<StoreProductsState> self(this);
    StorePurchases &purchases = m_deps.purchases;
    if (purchases.pendingPurchaseCount() > 0) {
        m_deps.dialogs.open(buildStoreErrorDialog(m_deps.l10n.translate(QStringLiteral("iap_pending_complete_purchase_title")),
                                                  m_deps.l10n.translate(QStringLiteral("iap_pending_complete_purchase_msg"))));
        co_return;
    }
    if (m_busy || purchases.purchaseLoadingShown() || !plan || !plan->storeProduct) co_return;
    m_busy = true;
    emit changed();
    // Set up only after the busy test, so a refused second call cannot release the first one's
    // flag. It runs on each later exit, and self is tested because the object may be gone after
    // the await.
    auto release = qScopeGuard([self] {
        if (!self) return;
        self->m_busy = false;
        emit self->changed();
    });
    const auto entry = m_deps.plans.productMap().constFind(plan->storeProduct->productId);
    if (entry == m_deps.plans.productMap().cend()) co_return;
    const std::optional<User> &user = m_deps.account.current();
    // The store keeps this with the purchase; it names the account without
    // giving it away.
    const QString applicationUserName =
        md5Hex((user ? user->uid.value_or(QString()) : QString()) + QLatin1Char('|') + (user ? user->app.value_or(QString()) : QString()));
    StoreFacility &store = m_deps.plans.store();
    VESK_AWAIT_AS(const StoreBuyOutcome outcome,
                  store.buy(entry->productDetail.id, applicationUserName, !plan->storeProduct->subscription));
    if (!self) co_return;
    // The dialog opened here is closed by StorePurchases when the outcome arrives. While it is up
    // it blocks further buys, as m_busy is released when this coroutine ends. An outcome neither
    // started nor with an error text ends silently.
    if (outcome.started) {
        purchases.showPurchaseLoading();
    } else if (!outcome.error.isEmpty()) {
        m_deps.dialogs.open(buildStoreErrorDialog(m_deps.l10n.translate(QStringLiteral("iap_store_purchase_error")), outcome.error));
    }
}

} // namespace vesk
