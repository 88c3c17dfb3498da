#pragma once
#include "app/foundation/taskscope.h"
#include "app/store/plan.h"
#include "app/store/storeproductsstate.h"
#include "app/store/storescreendeps.h"
#include "app/store/storeroutes.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vesk {

// The address of a payment as analytics may see it: scheme, host and a
// port other than 80 or 443; never the path or query. The first 10
// characters of a text that is no address.
QString paymentAddressForLog(const QString &payUrl);

// The state behind the store page: the regular and VIP plan cards, the
// selected plan with its device count, and the checkout it starts.
class StoreState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The store route builds its state.")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY changed)
    Q_PROPERTY(QVariantList regularCards READ regularCards NOTIFY changed)
    Q_PROPERTY(QVariantList vipCards READ vipCards NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString noticeBar READ noticeBar NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(QString selectedPid READ selectedPid NOTIFY changed)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)
    Q_PROPERTY(QString deviceLabel READ deviceLabel NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "", "refreshing", "done" or "failed": the pull-to-refresh header.
    Q_PROPERTY(QString refreshState READ refreshState NOTIFY changed)
    // The store's products in place of the plan lists; none unless the build
    // sells through the store and the route asks for it.
    Q_PROPERTY(vesk::StoreProductsState *storeProducts READ storeProducts CONSTANT)
public:
    StoreState(StoreScreenDeps deps, PlanRouteArgs args, QObject *parent = nullptr);

    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);
    QVariantList regularCards() const { return cards(QStringLiteral("regular")); }
    QVariantList vipCards() const { return cards(QStringLiteral("vip")); }
    bool loading() const;
    QString noticeBar() const;
    bool hasSelection() const { return bool(m_selected); }
    QString selectedId() const { return m_selected ? m_selected->id.value_or(QString()) : QString(); }
    QString selectedPid() const { return m_selected ? m_selected->pid.value_or(QString()) : QString(); }
    int deviceCount() const { return int(m_deviceCount); }
    bool canDecrease() const { return m_selected && m_deviceCount > m_selected->link; }
    bool canIncrease() const { return m_selected && m_deviceCount < m_selected->link + m_maxExtraDevices; }
    QString deviceLabel() const;
    QString totalText() const;
    bool busy() const { return m_busy; }
    QString refreshState() const { return m_refreshState; }
    qint64 maxExtraDevices() const { return m_maxExtraDevices; }

    // A tap on a card of a tab ("regular" or "vip").
    Q_INVOKABLE void selectCard(const QString &type, int index);
    Q_INVOKABLE void decrease();
    Q_INVOKABLE void increase();
    // The checkout button: the payment method dialog, then the checkout.
    Q_INVOKABLE void checkoutPressed();
    // Pull to refresh: loads the price list whatever its age.
    Q_INVOKABLE void refresh();

    void selectPlan(std::shared_ptr<Plan> plan);
    StoreProductsState *storeProducts() const { return m_products; }
    // Forgets the preset plan of the route.
    void clearPreset() {
        m_presetId.reset();
        m_presetPid.reset();
    }
    QCoro::Task<> startCheckout(QString method);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> open();
    QCoro::Task<> showShopNotice();
    QCoro::Task<> chooseMethodAndCheckout();
    QCoro::Task<> refreshPlans();
    void onCheckoutResult(QVariantMap result, const QString &method);
    // The plans shown changed: drop a selection no longer listed, or pick
    // the preset or the first recommended plan.
    void autoSelectPlan();
    void readMaxExtraDevices();
    QVariantList cards(const QString &type) const;
    const QList<std::shared_ptr<Plan>> &plansOf(const QString &type) const;

    StoreScreenDeps m_deps;
    std::shared_ptr<Plan> m_selected;
    qint64 m_deviceCount = 0;
    bool m_busy = false;
    qint64 m_maxExtraDevices = 20;
    std::optional<QString> m_presetId;
    std::optional<QString> m_presetPid;
    std::optional<qint64> m_presetDevices;
    bool m_showIAP = false;
    int m_tab = 0;
    QString m_refreshState;
    StoreProductsState *m_products = nullptr;
    TaskScope m_tasks;
};

} // namespace vesk
