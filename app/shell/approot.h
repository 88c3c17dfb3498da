#pragma once
#include <QObject>
#include <QPointer>

#include "app/account/accountcontroller.h"
#include "app/connection/nodecontroller.h"
#include "app/shell/approuter.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/theme.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/planscontroller.h"

class QQuickView;

namespace vesk {

// The root of the view tree: creates the five shared state holders in their
// order, provides them to every view, and loads the root page.
class AppRoot : public QObject {
    Q_OBJECT
public:
    static AppRoot *instance();

    void run(QQuickView *view);

    LocalisationController *localisation() const { return m_localisation; }
    AccountController *account() const { return m_account; }
    NodeController *nodes() const { return m_nodes; }
    PlansController *plans() const { return m_plans; }
    AccessListController *accesses() const { return m_accesses; }
    QStringList holderOrder() const { return m_holderOrder; }
    AppRouter *router() const { return m_router; }

private:
    explicit AppRoot(QObject *parent = nullptr);
    QPointer<LocalisationController> m_localisation;
    QPointer<AccountController> m_account;
    QPointer<NodeController> m_nodes;
    QPointer<PlansController> m_plans;
    QPointer<AccessListController> m_accesses;
    QPointer<Theme> m_theme;
    QPointer<AppRouter> m_router;
    QStringList m_holderOrder;
};

} // namespace vesk
