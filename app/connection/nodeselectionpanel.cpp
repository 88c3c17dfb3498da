/*
 * Derives what the home screen shows about the chosen node from the node, account and language
 * controllers, and starts two pieces of work of its own. A change signal from these controllers
 * runs build() and then emits changed(), upon which the getters read the controllers afresh.
 * build() may queue the removal of a sign-up selection or start one region test as the first pick;
 * both run in m_tasks.
 */
#include "app/connection/nodeselectionpanel.h"
#include "app/connection/menuicon.h"

#include "app/account/accountcontroller.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/regionname.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/ui/navigator.h"

#include <QTimer>

namespace vesk {

namespace {
} // namespace

NodeSelectionPanelState::NodeSelectionPanelState(ConnectionScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_nodes(&deps.nodes), m_tasks(deps.errors) {
    // Read once, with the enabled orders in front: build() looks at the first entry, which is a
    // disabled order only when none is enabled.
    m_orders = m_deps.orders.enabledMaps() + m_deps.orders.disabledMaps();
    auto rebuild = [this] {
        build();
        emit changed();
    };
    connect(m_nodes, &NodeController::changed, this, rebuild);
    connect(&m_deps.account, &AccountController::changed, this, rebuild);
    connect(&m_deps.l10n, &LocalisationController::changed, this, rebuild);
    // The first build waits for the event loop, so the creator can connect to changed() before it
    // is emitted.
    QTimer::singleShot(0, this, rebuild);
}

void NodeSelectionPanelState::build() {
    // A task started below may run at once up to its first suspension and make a controller emit
    // changed(); that nested call must not start build() over.
    if (m_building) return;
    m_building = true;
    const auto &selection = m_nodes->selection();
    AccountController *acc = &m_deps.account;
    const bool newUser = acc->isNewUser();
    const bool admin = acc->isAdmin();

    if (selection && selection->type == kSignupTier && !newUser && acc->current() && !admin) {
        // Left to the event loop, because clearing here could change the selection that the
        // automatic pick below still reads.
        QTimer::singleShot(0, this, [this] { m_tasks.start(m_nodes->clearNodeSelection()); });
    }

    const bool firstOrderEnabled =
        !m_orders.isEmpty() && m_orders.first().toMap().value(QStringLiteral("state")).toString().toLower() == QLatin1String("enable");
    // This tests only whether m_autoPickStarted was ever set: unset allows the pick, true means
    // running, false means ended. A rebuild that fails another condition leaves it unset, so a
    // later one can still pick.
    if (newUser && firstOrderEnabled && !m_autoPickStarted && !selection && !m_nodes->regionTestRunning()) {
        m_autoPickStarted = true;
        // With sign-up nodes only among the disabled ones, an administrator gets the sign-up tier
        // and anyone else gets "free".
        const bool signup = !m_nodes->enabledTiers().value(kSignupTier).isEmpty() ||
                            (admin && !m_nodes->disabledTiers().value(kSignupTier).isEmpty());
        const QString tier = signup ? kSignupTier : QStringLiteral("free");
        QMap<QString, QList<NodePtr>> regions = m_nodes->enabledTiers().value(tier);
        if (admin)
            for (auto it = m_nodes->disabledTiers().value(tier).cbegin(); it != m_nodes->disabledTiers().value(tier).cend(); ++it)
                regions[it.key()] += it.value();
        const QString first = m_nodes->firstListedRegion(regions);
        // No region to test: the pick has ended (and does not run again),
        // so the panel shows the prompt instead of a spinner for good.
        if (first.isEmpty()) m_autoPickStarted = false;
        if (!first.isEmpty()) {
            QPointer<NodeSelectionPanelState> self(this);
            // The lambda captures nothing: its closure object is gone after this statement while
            // the coroutine may still be suspended, and only parameters are kept in the
            // coroutine's frame. The QPointers turn null if the panel or controller is deleted
            // meanwhile.
            m_tasks.start([](QPointer<NodeSelectionPanelState> self, QPointer<NodeController> nodes, QString tier, QString region,
                             QList<NodePtr> list) -> QCoro::Task<> {
                if (nodes) {
                    VESK_AWAIT(nodes->testRegionNodes(tier, region, list, true));
                }
                if (!self) co_return;
                self->m_autoPickStarted = false;
                emit self->changed();
            }(self, QPointer<NodeController>(m_nodes), tier, first, regions.value(first)));
        }
    }
    m_building = false;
}

bool NodeSelectionPanelState::hasRegion() const { return m_nodes->selection() && !m_nodes->selection()->region.isEmpty(); }

QString NodeSelectionPanelState::flag() const {
    if (!hasRegion()) return {};
    return m_nodes->flagAsset(extractBaseRegionCode(m_nodes->selection()->region));
}

void NodeSelectionPanelState::flagFailed() {
    if (hasRegion()) m_nodes->markFlagFailed(m_nodes->selection()->region);
}

QString NodeSelectionPanelState::regionName() const {
    if (!hasRegion()) return {};
    return regionDisplayName(*m_nodes, m_deps.l10n, m_nodes->selection()->region);
}

QString NodeSelectionPanelState::tierLabel() const {
    if (!m_nodes->selection()) return {};
    return m_deps.l10n.translate(tierLabelKey(m_nodes->selection()->type));
}

bool NodeSelectionPanelState::busy() const {
    return m_autoPickStarted.value_or(false) ||
           m_nodes->regionTestRunning() || m_nodes->silentRegionTestRunning();
}

QString NodeSelectionPanelState::prompt() const {
    return m_deps.l10n.translate(busy() ? QStringLiteral("region_select") : QStringLiteral("not_selected"));
}

QVariantMap NodeSelectionPanelState::adminLine() const {
    if (!m_deps.account.isAdmin() || !m_nodes->selection() || !m_nodes->selection()->selected) return {};
    const NodePtr &node = m_nodes->selection()->selected;
    return {{QStringLiteral("name"), node->name.value_or(QString())},
            {QStringLiteral("disabled"), node->disabled},
            {QStringLiteral("provider"), node->provider.value_or(QString())}};
}

void NodeSelectionPanelState::openNodeList() {
    // The list opens on the selection's tier, else on the account's; with neither, no query is
    // passed.
    QVariantMap query;
    if (m_nodes->selection()) query.insert(QStringLiteral("type"), m_nodes->selection()->type);
    else if (m_deps.account.current()) query.insert(QStringLiteral("type"), m_deps.account.current()->type);
    OpenRouteOptions options;
    if (!query.isEmpty()) options.query = query;
    m_deps.navigator.startOpenRoute(QStringLiteral("nodes"), options);
}

int NodeSelectionPanelState::icon(const QString &name, int fallback) const { return menuIconCodePoint(name, fallback); }

} // namespace vesk
