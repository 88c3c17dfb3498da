#include "app/connection/nodeselectionpanel.h"
#include "app/connection/menuicon.h"

#include "app/account/accountcontroller.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/regionname.h"
#include "app/shell/approot.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/shell/openroute.h"
#include "app/store/accesslistcontroller.h"

#include <QTimer>

namespace vesk {

namespace {
AccountController *account() { return AppRoot::instance()->account(); }
const QString kSignup = QStringLiteral("free_signup");
} // namespace

NodeSelectionPanelState::NodeSelectionPanelState(QObject *parent)
    : QObject(parent), m_nodes(AppRoot::instance()->nodes()) {
    if (auto *accesses = AppRoot::instance()->accesses()) m_orders = accesses->enabledMaps() + accesses->disabledMaps();
    auto rebuild = [this] {
        build();
        emit changed();
    };
    if (m_nodes) connect(m_nodes, &NodeController::changed, this, rebuild);
    if (account()) connect(account(), &AccountController::changed, this, rebuild);
    if (auto *l = AppRoot::instance()->localisation()) connect(l, &LocalisationController::changed, this, rebuild);
    QTimer::singleShot(0, this, rebuild);
}

void NodeSelectionPanelState::build() {
    if (!m_nodes || m_building) return;
    m_building = true;
    const auto &selection = m_nodes->selection();
    AccountController *acc = account();
    const bool newUser = acc && acc->isNewUser();
    const bool admin = acc && acc->isAdmin();

    if (selection && selection->type == kSignup && !newUser && acc && acc->current() && !admin) {
        QPointer<NodeController> nodes = m_nodes;
        QTimer::singleShot(0, this, [nodes] {
            if (nodes) detach(nodes->clearNodeSelection());
        });
    }

    const bool firstOrderEnabled =
        !m_orders.isEmpty() && m_orders.first().toMap().value(QStringLiteral("state")).toString().toLower() == QLatin1String("enable");
    if (newUser && firstOrderEnabled && !m_autoPickStarted && !selection && !m_nodes->regionTestRunning()) {
        m_autoPickStarted = true;
        const bool signup = !m_nodes->enabledTiers().value(kSignup).isEmpty() ||
                            (admin && !m_nodes->disabledTiers().value(kSignup).isEmpty());
        const QString tier = signup ? kSignup : QStringLiteral("free");
        QMap<QString, QList<NodePtr>> regions = m_nodes->enabledTiers().value(tier);
        if (admin)
            for (auto it = m_nodes->disabledTiers().value(tier).cbegin(); it != m_nodes->disabledTiers().value(tier).cend(); ++it)
                regions[it.key()] += it.value();
        // The first region in the node list's own order.
        QString first;
        for (const QString &code : m_nodes->regions())
            if (regions.contains(code)) {
                first = code;
                break;
            }
        if (first.isEmpty() && !regions.isEmpty()) first = regions.firstKey();
        if (!first.isEmpty()) {
            QPointer<NodeSelectionPanelState> self(this);
            detach([](QPointer<NodeSelectionPanelState> self, QPointer<NodeController> nodes, QString tier, QString region,
                      QList<NodePtr> list) -> QCoro::Task<> {
                if (nodes) co_await nodes->testRegionNodes(tier, region, list, true);
                if (!self) co_return;
                self->m_autoPickStarted = false;
                emit self->changed();
            }(self, m_nodes, tier, first, regions.value(first)));
        }
    }
    m_building = false;
}

bool NodeSelectionPanelState::hasRegion() const { return m_nodes && m_nodes->selection() && !m_nodes->selection()->region.isEmpty(); }

QString NodeSelectionPanelState::flag() const {
    if (!hasRegion()) return {};
    return assetSource(m_nodes->flagAsset(extractBaseRegionCode(m_nodes->selection()->region)));
}

QString NodeSelectionPanelState::regionName() const {
    if (!hasRegion()) return {};
    return regionDisplayName(m_nodes, m_nodes->selection()->region);
}

QString NodeSelectionPanelState::tierLabel() const {
    if (!m_nodes || !m_nodes->selection()) return {};
    return translate(tierLabelKey(m_nodes->selection()->type));
}

bool NodeSelectionPanelState::busy() const {
    return m_autoPickStarted.value_or(false) ||
           (m_nodes && (m_nodes->regionTestRunning() || m_nodes->silentRegionTestRunning()));
}

QString NodeSelectionPanelState::prompt() const {
    return busy() ? translate(QStringLiteral("region_select")) : translate(QStringLiteral("not_selected"));
}

QVariantMap NodeSelectionPanelState::adminLine() const {
    AccountController *acc = account();
    if (!acc || !acc->isAdmin() || !m_nodes || !m_nodes->selection() || !m_nodes->selection()->selected) return {};
    const NodePtr &node = m_nodes->selection()->selected;
    return {{QStringLiteral("name"), node->name.value_or(QString())},
            {QStringLiteral("disabled"), node->disabled},
            {QStringLiteral("provider"), node->provider.value_or(QString())}};
}

void NodeSelectionPanelState::openNodeList() {
    QVariantMap query;
    if (m_nodes && m_nodes->selection()) query.insert(QStringLiteral("type"), m_nodes->selection()->type);
    else if (account() && account()->current()) query.insert(QStringLiteral("type"), account()->current()->type);
    OpenRouteOptions options;
    if (!query.isEmpty()) options.query = query;
    startOpenRoute(QStringLiteral("nodes"), AppRouter::root(), options);
}

int NodeSelectionPanelState::icon(const QString &name, int fallback) const { return menuIconCodePoint(name, fallback); }

} // namespace vesk
