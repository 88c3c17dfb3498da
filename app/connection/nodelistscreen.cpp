/*
 * Turns the node controller's tier tables into the tabs and rows of the node list, and turns
 * presses on those rows into region tests. A change in the nodes, the account or the language runs
 * onDependenciesChanged, which picks the tabs, builds their rows anew through entries and emits
 * changed. The rows are copies taken at that moment, so a press hands back a tier, a code and
 * perhaps a node's texts, which are looked up again in the current tables. The tables and the
 * selection stay with the controller; the tabs, the arguments and the last country code are kept
 * here. Network and dialog work runs as coroutines in the state's own task scope.
 */
#include "app/connection/nodelistscreen.h"
#include "app/connection/menuicon.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/countrydisplayname.h"
#include "app/backend/countrystate.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/regionname.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"
#include "app/ui/urlopener.h"

#include <algorithm>

namespace vesk {

namespace {
const QString kFree = QStringLiteral("free");

// A tier missing from the table reads as an empty map and so counts like a tier without regions.
// Region keys are what is tested here, not the nodes under them.
bool tierHasRegions(const NodeTiers &tiers, const QString &tier) { return !tiers.value(tier).isEmpty(); }

// A new user keeps the plain free tab until the sign-up tier has regions to show. Disabled regions
// count for administrators alone, because entries lists those for them.
bool useSignupTier(const NodeController &nodes, const AccountController &account) {
    if (!account.isNewUser()) return false;
    return tierHasRegions(nodes.enabledTiers(), kSignupTier) || (account.isAdmin() && tierHasRegions(nodes.disabledTiers(), kSignupTier));
}

// The texts a node's equality compares, each only when the node has it, so
// that a missing text and an empty one stay apart on the way back.
const std::pair<const char *, std::optional<QString> ServerNode::*> kNodeRowKeyFields[] = {
    {"id", &ServerNode::id}, {"host", &ServerNode::host}, {"ip", &ServerNode::ip}, {"port", &ServerNode::port}};

// A node with id "7", an empty ip and neither host nor port becomes a map with two keys, id and
// ip. nodeFromRowKey then leaves host and port unset, so the rebuilt node still compares equal to
// the listed one.
QVariantMap nodeRowKey(const ServerNode &node) {
    QVariantMap key;
    for (const auto &[name, field] : kNodeRowKeyFields)
        if (const auto &text = node.*field) key.insert(QString::fromLatin1(name), *text);
    return key;
}

// The result serves for comparing with listed nodes: fields outside the key, such as name or
// provider, keep their defaults.
ServerNode nodeFromRowKey(const QVariantMap &key) {
    ServerNode node;
    for (const auto &[name, field] : kNodeRowKeyFields)
        if (const auto it = key.constFind(QString::fromLatin1(name)); it != key.constEnd()) node.*field = it->toString();
    return node;
}
} // namespace

// Signup changes which free tier comes first. For an administrator the tiers are free_signup,
// regular, vip, free with signup, and free, regular, vip, free_signup without it, so no tier
// appears twice and rows can be looked up by tier.
QList<NodeTab> nodeListTabs(bool admin, bool signup) {
    const QString freeSignup = QStringLiteral("node_free_signup");
    QList<NodeTab> tabs{
        {signup ? QStringList{freeSignup, QStringLiteral("node_free")} : QStringList{QStringLiteral("node_free"), QStringLiteral("node_free")},
         signup ? kSignupTier : kFree},
        {{QStringLiteral("node_vip")}, QStringLiteral("regular")},
        {{QStringLiteral("node_svip")}, QStringLiteral("vip")},
    };
    if (admin) {
        tabs.append(signup ? NodeTab{{QStringLiteral("node_admin_free"), QStringLiteral("node_admin_free"), QStringLiteral("node_free"),
                                      QStringLiteral("node_free")},
                                     kFree}
                           : NodeTab{{QStringLiteral("node_admin_free_signup"), QStringLiteral("node_admin_free"), freeSignup,
                                      QStringLiteral("node_free")},
                                     kSignupTier});
    }
    return tabs;
}

// With weights de 1, FR 2 and us 2, the codes us, xx, FR, de come out as de, FR, us, xx: the
// lowest weight leads, the tie is settled as "fr" before "us", and xx has no weight.
QStringList sortRegionCodes(QStringList codes, const QMap<QString, qint64> &weights) {
    std::stable_sort(codes.begin(), codes.end(), [&weights](const QString &a, const QString &b) {
        const bool hasA = weights.contains(a), hasB = weights.contains(b);
        // Two codes without weight compare as equal here, and the stable sort then leaves them in
        // their incoming order. Answering true for both directions would break the strict ordering
        // std::stable_sort requires.
        if (!hasA || !hasB) return hasA && !hasB;
        const qint64 wa = weights.value(a), wb = weights.value(b);
        if (wa == wb) return a.toLower() < b.toLower();
        return wa < wb;
    });
    return codes;
}

QList<std::pair<QString, QStringList>> groupRegionCodes(const QStringList &sortedCodes) {
    QList<std::pair<QString, QStringList>> groups;
    for (const QString &code : sortedCodes) {
        const QString base = extractBaseRegionCode(code);
        // The search covers all groups so far, not just the last one, since weights can separate
        // codes of one base. Sorted codes A1, B1, A2, where A1 and A2 share a base, give the
        // groups A1, A2 and then B1.
        auto it = std::find_if(groups.begin(), groups.end(), [&base](const auto &g) { return g.first == base; });
        if (it == groups.end()) groups.append({base, {code}});
        else it->second.append(code);
    }
    return groups;
}

// Entries are separated by a bar and matched whole, ignoring case: "us|de" hides the button for
// DE, and an entry "all" hides it for every country. Spaces around an entry are not trimmed.
bool countryButtonHidden(const QString &hiddenConfig, const QString &countryCode) {
    const QStringList hidden = hiddenConfig.toUpper().split(QLatin1Char('|'));
    return hidden.contains(QStringLiteral("ALL")) || hidden.contains(countryCode.toUpper());
}

NodeListState::NodeListState(ConnectionScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_nodes(&deps.nodes), m_tasks(deps.errors) {
    // The three connections name this object as their context, so Qt drops them when it is
    // destroyed and the captured pointer is not used afterwards.
    auto bump = [this] { onDependenciesChanged(); };
    connect(m_nodes, &NodeController::changed, this, bump);
    connect(&m_deps.account, &AccountController::changed, this, bump);
    connect(&m_deps.l10n, &LocalisationController::changed, this, bump);
    // The configuration first, then the node list, each at most a minute old.
    m_tasks.start([](RemoteConfig *config, QPointer<NodeController> nodes) -> QCoro::Task<> {
        // The lambda captures nothing and takes its pointers as parameters, because parameters are
        // copied into the coroutine frame while captures would die with the temporary closure. The
        // controller is held by QPointer since it may be gone once the refresh finishes.
        RefreshConfigOptions options;
        options.maxAge = std::chrono::seconds(60);
        VESK_AWAIT(config->refresh(options));
        if (nodes) {
            VESK_AWAIT(nodes->fetchNodeList(false, std::chrono::milliseconds(60000)));
        }
    }(&m_deps.config, QPointer<NodeController>(m_nodes)));
    // Fills the tabs at once from what the controller already holds, without waiting for the fetch
    // started above.
    onDependenciesChanged();
}

void NodeListState::setArgs(const QVariantMap &args) {
    if (args == m_args) return;
    m_args = args;
    emit changed();
}

void NodeListState::onDependenciesChanged() {
    const QString country = m_deps.country.currentCountryCode();
    // The first call finds no remembered code and starts no fetch, as the constructor starts its
    // own. Later calls fetch when the code differs from the last one seen, whichever of the
    // connected signals led here.
    if (m_lastCountryCode && *m_lastCountryCode != country)
        m_tasks.start(m_nodes->fetchNodeList(false, std::chrono::milliseconds(60000)));
    m_lastCountryCode = country;
    QList<NodeTabs::Tab> tabs;
    for (const NodeTab &tab : nodeListTabs(m_deps.account.isAdmin(), useSignupTier(*m_nodes, m_deps.account)))
        tabs << NodeTabs::Tab{m_deps.l10n.translateFirst(tab.labelKeys), tab.tier};
    // The tabs are set before their rows, because the loop below asks for the row model of each of
    // these tiers and uses it directly.
    m_tabs.setTabs(tabs);
    for (const NodeTabs::Tab &tab : tabs) m_tabs.regions(tab.tier)->setEntries(entries(tab.tier));
    emit changed();
}

bool NodeListState::countryButtonVisible() const {
    return !countryButtonHidden(m_deps.config.value(QStringLiteral("country_icon_hidden")).value_or(QString()),
                                m_deps.country.currentCountryCode());
}

void NodeListState::flagFailed(const QString &code) {
    if (m_nodes) m_nodes->markFlagFailed(code);
}

QString NodeListState::noticeBar() const {
    return m_deps.config.value(QStringLiteral("nodes_notice_bar")).value_or(QString());
}

bool NodeListState::loading() const {
    return m_deps.api.freshness().inFlight(QStringLiteral("node_list"));
}

// A negative index asks for the region's own row, which is always returned. An index from 0 up
// asks for one node, counted through the enabled nodes and on into the disabled ones.
std::optional<RegionEntry> NodeListState::regionRow(const QString &tier, const QString &code, int nodeIndex) const {
    const auto &selection = m_nodes->selection();
    RegionEntry row;
    row.tier = tier;
    row.code = code;
    row.flag = m_nodes->flagAsset(code);
    row.objectName = QStringLiteral("region_%1_%2").arg(tier, code);
    row.selected = selection && selection->type == tier && selection->region == code;
    if (nodeIndex < 0) {
        row.title = regionDisplayName(*m_nodes, m_deps.l10n, code);
        return row;
    }
    // QList::value gives a null pointer for an index past the end, which becomes "none" here.
    const NodePtr node = regionNodes(tier, code).value(nodeIndex);
    if (!node) return std::nullopt;
    // By the node's identity, not its id alone: nodes without an id are all
    // alike by id.
    row.selected = row.selected && selection->selected && *selection->selected == *node;
    // The first non-empty text of name, id and ip makes the title. A node without a name, with id
    // "7" and provider "P", that is disabled reads "7 (P) (disabled)".
    QString title = node->name.value_or(QString());
    if (title.isEmpty()) title = node->id.value_or(QString());
    if (title.isEmpty()) title = node->ip.value_or(QString());
    if (node->provider && !node->provider->isEmpty()) title += QStringLiteral(" (") + *node->provider + QLatin1Char(')');
    if (node->disabled) title += QStringLiteral(" (disabled)");
    row.title = title;
    row.nodeIndex = nodeIndex;
    // These texts come back through pickNode, which uses them to find the node again.
    row.node = nodeRowKey(*node);
    row.disabled = node->disabled;
    row.objectName = QStringLiteral("node_%1_%2_%3").arg(tier, code).arg(nodeIndex);
    return row;
}

// The order fixes what a node index means: with two enabled nodes and one disabled, index 2 is the
// disabled one.
QList<NodePtr> NodeListState::regionNodes(const QString &tier, const QString &code) const {
    return m_nodes->enabledTiers().value(tier).value(code) + m_nodes->disabledTiers().value(tier).value(code);
}

// Builds one of three shapes. Outside node mode the children are region rows; in node mode a
// single code gets its node rows, and several codes get one nested group each. The nested call
// passes one code, so the recursion ends after one level.
RegionEntry NodeListState::regionGroup(const QString &tier, const QString &base, const QStringList &codes, bool nodeMode,
                                       const QString &parentCode) const {
    RegionEntry group;
    group.kind = RegionEntry::Kind::Group;
    group.tier = tier;
    for (const QString &code : codes) {
        const auto enabled = m_nodes->enabledTiers().value(tier).value(code);
        if (nodeMode && codes.size() == 1) {
            // A row per place: nodes without an id, or sharing one, each get
            // their row (a press still goes by the row's node, not its place).
            const qsizetype count = regionNodes(tier, code).size();
            for (int i = 0; i < count; ++i)
                if (auto row = regionRow(tier, code, i)) group.children.push_back(std::move(*row));
        } else if (nodeMode) {
            group.children.push_back(regionGroup(tier, base, {code}, true, code));
        } else if (!enabled.isEmpty()) {
            // Codes without enabled nodes are left out of the group. Reading the row directly
            // relies on regionRow returning a value whenever no index is given.
            group.children.push_back(*regionRow(tier, code));
        }
    }
    const auto &selection = m_nodes->selection();
    // An outer group opens when the selected region shares its base code. A nested one also needs
    // the selection to be its own code, so its siblings stay closed.
    group.expanded = selection && selection->type == tier && extractBaseRegionCode(selection->region) == base &&
                     (parentCode.isEmpty() || !nodeMode || selection->region == parentCode);
    if (nodeMode && codes.size() == 1) group.title = regionDisplayName(*m_nodes, m_deps.l10n, codes.first());
    else group.title = regionDisplayName(*m_nodes, m_deps.l10n, base);
    group.code = base;
    group.flag = m_nodes->flagAsset(base);
    group.objectName = QStringLiteral("group_%1_%2").arg(tier, base);
    return group;
}

std::vector<RegionEntry> NodeListState::entries(const QString &tier) const {
    std::vector<RegionEntry> out;
    if (!m_nodes) return out;
    const bool admin = m_deps.account.isAdmin();
    const auto enabled = m_nodes->enabledTiers().value(tier);
    const auto disabled = m_nodes->disabledTiers().value(tier);
    // Keys of the enabled table come first, then for administrators the codes found just among the
    // disabled ones, each once.
    QStringList codes = enabled.keys();
    if (admin)
        for (const QString &code : disabled.keys())
            if (!codes.contains(code)) codes << code;
    const auto groups = groupRegionCodes(sortRegionCodes(codes, m_nodes->regionWeights()));
    for (const auto &[base, group] : groups) {
        // A code can be present with no enabled nodes, for example one an administrator sees from
        // the disabled table. A group made up of such codes gets no row here, but still appears
        // below the divider.
        const bool anyEnabled = std::any_of(group.begin(), group.end(), [&](const QString &c) { return !enabled.value(c).isEmpty(); });
        if (!anyEnabled) continue;
        if (group.size() == 1) out.push_back(*regionRow(tier, group.first()));
        else out.push_back(regionGroup(tier, base, group, false));
    }
    if (admin) {
        RegionEntry divider;
        divider.kind = RegionEntry::Kind::Divider;
        out.push_back(divider);
        for (const auto &[base, group] : groups) out.push_back(regionGroup(tier, base, group, true));
    }
    return out;
}

QVariantList NodeListState::rows(const QString &tier) const {
    QVariantList out;
    for (const RegionEntry &entry : entries(tier)) out << entry.toMap();
    return out;
}

// Just the enabled nodes are tested, also for an administrator; a disabled node is reached through
// its own row and pickNode.
void NodeListState::pickRegion(const QString &tier, const QString &code) {
    startRegionTest(tier, code, m_nodes->enabledTiers().value(tier).value(code));
}

void NodeListState::pickNode(const QString &tier, const QString &code, const QVariantMap &node) {
    // By what names the node, not by the row's place: the list may have
    // changed since the row was shown.
    const ServerNode shown = nodeFromRowKey(node);
    const QList<NodePtr> nodes = regionNodes(tier, code);
    // When several listed nodes compare equal to the shown one, the first is tested, so an enabled
    // node wins over a disabled one.
    const auto it = std::find_if(nodes.begin(), nodes.end(), [&shown](const NodePtr &n) { return n && *n == shown; });
    if (it != nodes.end()) startRegionTest(tier, code, {*it});
}

void NodeListState::startRegionTest(const QString &tier, const QString &code, const QList<NodePtr> &nodes) {
    // Leaves before both the test and the event, so a press on a region that has lost its nodes is
    // not logged as a selection.
    if (nodes.isEmpty()) return;
    m_tasks.start(m_nodes->testRegionNodes(tier, code, nodes));
    m_deps.analytics.logEvent(QStringLiteral("node_select"), {{QStringLiteral("type"), tier}, {QStringLiteral("region"), code}});
}

void NodeListState::openCountryDialog() {
    ConfirmDialog dialog;
    const LocalisationController &l10n = m_deps.l10n;
    dialog.title = l10n.translate(QStringLiteral("country_title"));
    dialog.confirmLabel = l10n.translate(QStringLiteral("country_settings"));
    const QString key = QStringLiteral("country_location_") +
                        (m_deps.country.currentCountryCode().isEmpty() ? QStringLiteral("empty_") : QString()) + QStringLiteral("msg");
    // The key is country_location_empty_msg when no country is known, with country_location_msg as
    // the second candidate. Splitting at the placeholder yields one more piece than there are
    // placeholders, so a text without one gives a single piece and the loop below does not run.
    const QStringList pieces = l10n.translateFirst({key, QStringLiteral("country_location_msg")}).split(QStringLiteral("{{country}}"));
    QString rich = pieces.first().toHtmlEscaped();
    // The message is shown as rich text, so the country name and the translated pieces are escaped
    // separately and the bold tags added here are the ones that take effect.
    const QString country = countryDisplayName(l10n, m_deps.country, m_deps.countries).toHtmlEscaped();
    for (int i = 1; i < pieces.size(); ++i) rich += QStringLiteral("<b>") + country + QStringLiteral("</b>") + pieces.at(i).toHtmlEscaped();
    dialog.content = {rich};
    m_tasks.start([](ConfirmDialog d, DialogService *dialogs, Navigator *navigator) -> QCoro::Task<> {
        VESK_AWAIT_AS(const QVariant result, dialogs->show(d));
        // The type is checked first because QVariant would also turn other values, such as a
        // non-empty string, into true. Any result but a real true leaves the user on this screen.
        if (result.typeId() == QMetaType::Bool && result.toBool()) navigator->startOpenRoute(QStringLiteral("country"));
    }(dialog, &m_deps.dialogs, &m_deps.navigator));
}

void NodeListState::openNoticeLink() {
    OpenUrlOptions options;
    options.type = QStringLiteral("launch_url_nodes_notice_bar");
    options.origin = UrlOrigin::Config;
    m_deps.urls.startOpenUrl(m_deps.config.value(QStringLiteral("nodes_notice_bar_link")).value_or(QString()), options);
}

int NodeListState::icon(const QString &name, int fallback) const { return menuIconCodePoint(name, fallback); }

} // namespace vesk
