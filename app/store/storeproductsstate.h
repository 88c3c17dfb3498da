#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/plan.h"
#include "app/store/storescreendeps.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vesk {

class StoreState;

// The store page's tabs in a build sold through the platform store: the
// plans the store sells, bought through the store on a tap, or a line that
// says the store is still connecting or unavailable.
class StoreProductsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The store page builds it.")
    Q_PROPERTY(bool showLists READ showLists NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QVariantList regularCards READ regularCards NOTIFY changed)
    Q_PROPERTY(QVariantList vipCards READ vipCards NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    // page: the store page whose selection a tap changes; it owns this state.
    StoreProductsState(StoreScreenDeps deps, StoreState &page, QObject *parent = nullptr);

    // False while the store has not answered or cannot sell, unless plans
    // may show without it.
    bool showLists() const;
    // "iap_store_connecting" or "iap_store_unavailable" in place of the lists.
    QString statusText() const;
    QVariantList regularCards() const { return cards(QStringLiteral("regular")); }
    QVariantList vipCards() const { return cards(QStringLiteral("vip")); }
    bool busy() const { return m_busy; }

    // A tap on a card of a tab ("regular" or "vip").
    Q_INVOKABLE void tapCard(const QString &type, int index);
    void onStorePlanTapped(std::shared_ptr<Plan> plan);
    QCoro::Task<> buyStoreProduct(std::shared_ptr<Plan> plan);
    // The plans a tab lists: without a store product only when plans may
    // show without the store.
    QList<std::shared_ptr<Plan>> listedPlans(const QString &type) const;

Q_SIGNALS:
    void changed();

private:
    QVariantList cards(const QString &type) const;
    // Plans without a store product stay listed.
    bool keepsPlainPlans() const;

    StoreScreenDeps m_deps;
    StoreState &m_page;
    bool m_noIapShowPlan = true;
    bool m_busy = false;
    TaskScope m_tasks;
};

} // namespace vesk
