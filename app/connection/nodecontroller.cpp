#include "app/connection/nodecontroller.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/hoststate.h"
#include "app/connection/countrydetection.h"
#include "app/connection/dialogregiontestui.h"
#include "app/connection/nodeselection.h"
#include "app/connection/regiontest.h"
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/shell/approot.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <stdexcept>

namespace vesk {

QCoro::Task<> selectionProbeAnswered(QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list,
                                     bool rememberedIpv6, NodePtr node, qint64 delay);

namespace {

const QString kNodeList = QStringLiteral("node_list");
const QString kNodeRegions = QStringLiteral("node_regions");
const QString kMisc = QStringLiteral("_misc");
const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("zh_hans")};

QString jsonText(const QVariant &value) {
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

QCoro::Task<> writeSecureCopy(QString key, QString text) {
    const std::optional<QString> value = text;
    co_await writeSecureValue(key, value);
}

// Saving is not awaited.
void storeSecureValue(const QString &key, const QString &text) {
    const QString k = key;
    const QString t = text;
    detach(writeSecureCopy(k, t));
}

// Values go into the query as they are; one that could end or add a query
// parameter is refused instead of sent.
QString queryValue(const QString &value) {
    if (value.contains(QLatin1Char('&')) || value.contains(QLatin1Char('#')))
        throw std::runtime_error("query value would change the query");
    return value;
}

std::optional<QVariantMap> storedMap(const std::optional<QJsonValue> &value) {
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject().toVariantMap();
}

QString nodeText(const QVariant &v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return jsonValueText(QJsonValue::fromVariant(v)).value_or(QString());
}

} // namespace

NodeControllerEnvironment defaultNodeControllerEnvironment() {
    NodeControllerEnvironment env;
    env.api = [] { return ServiceRegistry::instance().get<ApiClient>(); };
    env.account = []() -> std::optional<NodeAccount> {
        // No account holder means no view context yet: asked without token or type.
        AccountController *a = AppRoot::instance()->account();
        if (!a) return std::nullopt;
        NodeAccount account;
        if (a->current()) {
            account.token = a->current()->token;
            account.userType = a->current()->type;
        }
        account.isAdmin = a->isAdmin();
        account.audienceType = a->userType();
        return account;
    };
    env.language = [] { return findLocalisation() ? findLocalisation()->language() : QStringLiteral("en"); };
    env.assetExists = [](const QString &path) { return assetExists(path); };
    env.tunnelUp = [] {
        auto t = ServiceRegistry::instance().get<TunnelService>();
        return t && t->tunneled();
    };
    env.stopTunnel = []() -> QCoro::Task<> {
        if (auto t = ServiceRegistry::instance().get<TunnelService>()) co_await t->stopTunnel();
    };
    env.startTunnel = [](bool restart) -> QCoro::Task<bool> {
        auto t = ServiceRegistry::instance().get<TunnelService>();
        if (!t) co_return false;
        co_return co_await t->startTunnel(restart);
    };
    env.sendServerEndpoint = [](NodePtr node) -> QCoro::Task<> {
        auto t = ServiceRegistry::instance().get<TunnelService>();
        if (!t) throw std::runtime_error("no tunnel service");
        auto send = t->sendServerEndpoint(node ? std::optional<ServerNode>(*node) : std::nullopt);
        co_await std::move(send);
    };
    env.refreshUserStatus = [](const QString &nodeText) {
        AccountController *a = AppRoot::instance()->account();
        if (!a) return;
        StatusPollOptions options;
        options.withUsage = true;
        if (!nodeText.isEmpty()) options.node = nodeText;
        detach(a->refreshUserStatus(std::move(options)));
    };
    env.ui = std::make_shared<DialogRegionTestUi>();
    return env;
}

NodeController::NodeController(QObject *parent) : NodeController(defaultNodeControllerEnvironment(), parent) {}

NodeController::NodeController(NodeControllerEnvironment env, QObject *parent)
    : QObject(parent), m_env(std::move(env)), m_alive(std::make_shared<bool>(true)) {
    if (!m_env.ui) m_env.ui = std::make_shared<DialogRegionTestUi>();
    installTunnelReader();
    // Warms the brand flag that views show for a missing region flag.
    detach([]() -> QCoro::Task<> { co_await loadBrandAsset(QStringLiteral("assets/images/alias/{{source}}/flag.png")); }());
    if (m_env.restoreAtStart) detach(restoreSelectedNode());
}

NodeController::~NodeController() { *m_alive = false; }

void NodeController::installTunnelReader() {
    auto tunnel = ServiceRegistry::instance().get<TunnelService>();
    if (!tunnel) return;
    QPointer<NodeController> self(this);
    tunnel->environment().selectedNode = [self]() -> std::optional<ServerNode> {
        if (!self || !self->m_selection || !self->m_selection->selected) return std::nullopt;
        return *self->m_selection->selected;
    };
}

// ---- node list

QCoro::Task<> NodeController::fetchNodeList(bool reprobe, std::optional<std::chrono::milliseconds> maxAge, bool force) {
    const QString language = m_env.language();
    auto api = m_env.api();
    if (!api) co_return;
    FetchRefreshOptions stale;
    stale.useServerTime = !force;
    stale.requireServerTime = false;
    stale.lang = language;
    if (maxAge) stale.maxAge = std::chrono::duration_cast<std::chrono::microseconds>(*maxAge);
    bool regionsChanged = false;
    if (!api->needsRefresh(kNodeList, stale)) {
        co_await revalidateNodeSelection(reprobe, true);
    } else {
        api->freshness().setInFlight(kNodeList, true);
        try {
            QString token;
            QString userType;
            if (const std::optional<NodeAccount> account = m_env.account()) {
                token = account->token;
                userType = account->audienceType.value_or(account->userType.value_or(QStringLiteral("free")));
                if (account->isAdmin) userType += QStringLiteral("-admin");
            }
            if (currentCountryCode().isEmpty() && isCountryAuto()) co_await detectCountry();
            const QString askedCountry = currentCountryCode();
            const QVariantMap answer = co_await requestNodeList(token, userType);
            m_rawNodes = answer;
            storeSecureValue(QStringLiteral("nodes"), jsonText(answer));
            FetchMarkOptions mark;
            mark.lang = language;
            api->markFetched(kNodeList, mark);
            regionsChanged = co_await rebuildTables(answer);
            co_await revalidateNodeSelection(reprobe, true);
            api->freshness().setInFlight(kNodeList, false);
            if (!currentCountryCode().isEmpty() && currentCountryCode() != askedCountry) {
                auto again = fetchNodeList(reprobe, std::nullopt, true);
                co_await std::move(again);
            } else {
                emit changed();
            }
        } catch (const std::exception &e) {
            api->freshness().setInFlight(kNodeList, false);
            logMessage(QStringLiteral("Node list not refreshed: ") + QString::fromUtf8(e.what()));
            emit changed();
            regionsChanged = false;
        }
    }
    detach(fetchRegionNames(std::nullopt, language, regionsChanged));
    detach(fetchRegionWeights());
}

QCoro::Task<bool> NodeController::rebuildTables(QVariantMap answer) {
    m_enabled.clear();
    m_disabled.clear();
    QStringList regionSet;
    for (auto tier = answer.constBegin(); tier != answer.constEnd(); ++tier) {
        if (tier.value().typeId() != QMetaType::QVariantList) continue;
        for (const QVariant &item : tier.value().toList()) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap map = item.toMap();
            const QVariant region = map.value(QStringLiteral("region"));
            if (region.typeId() != QMetaType::QString) throw std::runtime_error("node without a text region");
            auto node = std::make_shared<ServerNode>(serverNodeFromJson(QJsonObject::fromVariantMap(map), tier.key()));
            const QVariant disable = map.value(QStringLiteral("disable"));
            const bool disabled = disable.typeId() == QMetaType::Bool && disable.toBool();
            (disabled ? m_disabled : m_enabled)[tier.key()][region.toString()].append(node);
            if (!regionSet.contains(region.toString())) regionSet << region.toString();
        }
    }
    const QStringList old = m_regions;
    const bool changedRegions = !old.isEmpty() && QSet<QString>(old.begin(), old.end()) != QSet<QString>(regionSet.begin(), regionSet.end());
    m_regions = regionSet;
    for (const QString &region : regionSet) {
        if (old.contains(region)) continue;
        const QString base = extractBaseRegionCode(region, true);
        if (!m_env.assetExists(QStringLiteral("assets/images/flag/") + base + QStringLiteral(".png"))) m_failedFlags.insert(base);
    }
    co_return changedRegions;
}

QCoro::Task<QVariantMap> NodeController::requestNodeList(QString token, QString userType) {
    auto api = m_env.api();
    if (!api) throw std::runtime_error("no API client");
    const QString path = QStringLiteral("/light/dispatch/v2?cmd=nodev2&token=") + queryValue(token) + QStringLiteral("&utype=")
        + queryValue(userType) + QStringLiteral("&country_code=") + queryValue(currentCountryCode());
    GetOptions options;
    options.rawBody = true;
    const ApiResult result = co_await api->sendGetRequest(path, options);
    if (!result.contains(QStringLiteral("error"))) {
        if (result.value(QStringLiteral("status")).toString() == QStringLiteral("ok"))
            co_return result.value(QStringLiteral("node")).toMap();
        throw std::runtime_error(result.value(QStringLiteral("reason")).toString().toStdString());
    }
    if (!HostState::instance().hostChosen()) {
        auto read = readSecureJson(QStringLiteral("nodes"));
        if (auto saved = storedMap(co_await std::move(read))) co_return *saved;
    }
    throw ApiError(result.value(QStringLiteral("error")));
}

// ---- region names and weights

QCoro::Task<> NodeController::fetchRegionNames(std::optional<QVariantMap> savedNames, std::optional<QString> language, bool force) {
    const QString lang = language.value_or(m_env.language());
    auto api = m_env.api();
    if (!api) co_return;
    FetchRefreshOptions stale;
    stale.lang = lang;
    stale.requireServerTime = !force;
    if (!api->needsRefresh(kNodeRegions, stale)) co_return;
    try {
        api->freshness().setInFlight(kNodeRegions, true);
        const QVariantMap fresh = co_await requestRegionNames(lang);
        QMap<QString, QString> names;
        for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) names.insert(it.key(), nodeText(it.value()));
        m_regionNames.insert(lang, names);
        FetchMarkOptions mark;
        mark.lang = lang;
        api->markFetched(kNodeRegions, mark);
        api->freshness().setInFlight(kNodeRegions, false);
        emit changed();

        const bool outermost = !savedNames;
        std::optional<QVariantMap> saved = savedNames;
        if (!saved) {
            auto read = readSecureJson(QStringLiteral("remoteRegions"));
            saved = storedMap(co_await std::move(read));
        }
        if (saved) {
            saved->insert(lang, fresh);
            if (HostState::instance().hostChosen()) {
                const QStringList keys = fresh.keys();
                for (const QString &other : kLanguages) {
                    const QVariant entry = saved->value(other);
                    if (entry.typeId() == QMetaType::QVariantMap && entry.toMap().keys() == keys) continue;
                    auto nested = fetchRegionNames(*saved, other);
                    co_await std::move(nested);
                    // The nested call filed its names in the table; keep them in the saved copy too.
                    QVariantMap filed;
                    for (auto it = m_regionNames.value(other).constBegin(); it != m_regionNames.value(other).constEnd(); ++it)
                        filed.insert(it.key(), it.value());
                    if (!filed.isEmpty()) saved->insert(other, filed);
                }
            }
        }
        if (outermost) {
            QVariantMap whole;
            if (saved) {
                whole = *saved;
            } else {
                for (auto it = m_regionNames.constBegin(); it != m_regionNames.constEnd(); ++it) {
                    QVariantMap m;
                    for (auto n = it.value().constBegin(); n != it.value().constEnd(); ++n) m.insert(n.key(), n.value());
                    whole.insert(it.key(), m);
                }
            }
            storeSecureValue(QStringLiteral("remoteRegions"), jsonText(whole));
        }
    } catch (const std::exception &e) {
        api->freshness().setInFlight(kNodeRegions, false);
        logMessage(QStringLiteral("Region names not refreshed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QVariantMap> NodeController::requestRegionNames(QString language) {
    auto api = m_env.api();
    if (!api) throw std::runtime_error("no API client");
    GetOptions options;
    options.lang = language;
    auto request = api->sendGetRequest(QStringLiteral("/api/all/node_region?source=app"), options);
    const ApiResult result = co_await std::move(request);
    if (!result.contains(QStringLiteral("error"))) co_return result.value(QStringLiteral("data")).toMap();
    if (HostState::instance().hostChosen()) throw ApiError(result.value(QStringLiteral("error")));
    auto read = readSecureJson(QStringLiteral("remoteRegions"));
    if (auto saved = storedMap(co_await std::move(read))) {
        const QVariant entry = saved->value(language);
        if (entry.typeId() == QMetaType::QVariantMap) co_return entry.toMap();
    }
    co_return QVariantMap();
}

QCoro::Task<> NodeController::fetchRegionWeights() {
    auto api = m_env.api();
    if (!api) co_return;
    FetchRefreshOptions stale;
    stale.lang = m_env.language();
    stale.suffix = kMisc;
    if (!api->needsRefresh(kNodeRegions, stale)) co_return;
    const QString key = kNodeRegions + kMisc;
    try {
        api->freshness().setInFlight(key, true);
        const QVariantMap data = co_await requestRegionData();
        storeSecureValue(QStringLiteral("regionData"), jsonText(data));
        FetchMarkOptions mark;
        mark.lang = stale.lang;
        mark.suffix = kMisc;
        api->markFetched(kNodeRegions, mark);
        api->freshness().setInFlight(key, false);
        QMap<QString, qint64> weights;
        for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
            const QVariantMap entry = it.value().toMap();
            const QString text = entry.contains(QStringLiteral("weight")) ? nodeText(entry.value(QStringLiteral("weight"))) : QStringLiteral("0");
            bool ok = false;
            const qint64 weight = text.toLongLong(&ok, 10);
            weights.insert(it.key(), ok ? weight : 0);
        }
        m_regionWeights = weights;
        emit changed();
    } catch (const std::exception &e) {
        api->freshness().setInFlight(key, false);
        logMessage(QStringLiteral("Region data not refreshed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QVariantMap> NodeController::requestRegionData() {
    auto api = m_env.api();
    if (!api) throw std::runtime_error("no API client");
    auto request = api->sendGetRequest(QStringLiteral("/api/all/node_region/miscellaneous?source=app"));
    const ApiResult result = co_await std::move(request);
    if (!result.contains(QStringLiteral("error"))) co_return result.value(QStringLiteral("data")).toMap();
    if (HostState::instance().hostChosen()) throw ApiError(result.value(QStringLiteral("error")));
    auto read = readSecureJson(QStringLiteral("regionData"));
    if (auto saved = storedMap(co_await std::move(read))) co_return *saved;
    co_return QVariantMap();
}

// ---- selection

void NodeController::setNodeSelection(std::optional<NodeChoice> selection) {
    m_selection = std::move(selection);
    if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) {
        const bool has = m_selection && m_selection->selected;
        analytics->setDefaultEventParameters(
            {{QStringLiteral("node_name"), has && m_selection->selected->name ? QVariant(*m_selection->selected->name) : QVariant()},
             {QStringLiteral("node_type"), has && m_selection->selected->type ? QVariant(*m_selection->selected->type) : QVariant()}});
    }
}

QCoro::Task<bool> NodeController::selectNode(QString tier, QString region, NodePtr node) {
    try {
        setNodeSelection(NodeChoice{tier, region, node});
        co_await m_env.sendServerEndpoint(node);
        const QByteArray json = nodeSelectionToJson(NodeSelection{tier, region, node ? *node : ServerNode()});
        storeSecureValue(QString::fromLatin1(kNodeSelectionKey), QString::fromUtf8(json));
        emit changed();
        co_return true;
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Node not selected: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<> NodeController::clearNodeSelection() {
    if (!HostState::instance().hostChosen()) co_return;
    try {
        setNodeSelection(std::nullopt);
        detach(m_env.stopTunnel());
        detach(deleteSecureValue(QString::fromLatin1(kNodeSelectionKey)));
        emit changed();
    } catch (...) {
    }
}

QCoro::Task<> NodeController::restoreSelectedNode() {
    try {
        auto read = readSecureValue(QString::fromLatin1(kNodeSelectionKey));
        const std::optional<QString> text = co_await std::move(read);
        if (!text) co_return;
        const std::optional<NodeSelection> saved = nodeSelectionFromJson(text->toUtf8());
        if (!saved) co_return;
        setNodeSelection(NodeChoice{saved->type, saved->region, std::make_shared<ServerNode>(saved->selected)});
        co_await revalidateNodeSelection(true);
        emit changed();
    } catch (...) {
    }
}

QCoro::Task<> NodeController::revalidateNodeSelection(bool reprobe, bool clearWhenEmpty) {
    if (!m_selection) co_return;
    const QString tier = m_selection->type;
    QMap<QString, QList<NodePtr>> gathered = m_enabled.value(tier);
    const std::optional<NodeAccount> account = m_env.account();
    if (account && account->isAdmin) {
        const auto disabled = m_disabled.value(tier);
        for (auto it = disabled.constBegin(); it != disabled.constEnd(); ++it) gathered[it.key()] += it.value();
    }
    if (gathered.isEmpty()) {
        if (clearWhenEmpty) co_await clearNodeSelection();
        co_return;
    }
    const QString region = m_selection->region;
    const NodePtr selected = m_selection->selected;
    if (!gathered.contains(region) || !selected) {
        co_await clearNodeSelection();
        co_return;
    }
    const QList<NodePtr> list = gathered.value(region);
    NodePtr found;
    for (const NodePtr &n : list) {
        if (*n == *selected) {
            found = n;
            break;
        }
    }
    if (!found) {
        co_await clearNodeSelection();
        if (reprobe && !m_regionTestRunning) retestRegion(tier, region, list);
        co_return;
    }
    found->ipv6Enabled = selected->ipv6Enabled;
    if (found->disabled != selected->disabled) co_await selectNode(tier, region, found);
    if (!reprobe || m_regionTestRunning) co_return;
    NodePtr probed = m_selection && m_selection->selected ? m_selection->selected : selected;
    const bool rememberedIpv6 = probed->ipv6Enabled;
    QPointer<NodeController> self(this);
    auto onFailure = [self, tier, region, list](const QString &) {
        if (!self) return;
        detach([](QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list) -> QCoro::Task<> {
            co_await self->clearNodeSelection();
            if (self && list.size() > 1 && !self->m_regionTestRunning) self->retestRegion(tier, region, list);
        }(self, tier, region, list));
    };
    // The handler returns the coroutine of a free function: a capturing
    // coroutine lambda would lose its captures once the probe drops it.
    auto onResult = [self, tier, region, list, rememberedIpv6](NodePtr node, qint64 delay) {
        return selectionProbeAnswered(self, tier, region, list, rememberedIpv6, node, delay);
    };
    detach([](QPointer<NodeController> self, NodePtr node, ProbeResultHandler r, ProbeFailureHandler f) -> QCoro::Task<> {
        if (self) co_await self->probeNode(node, std::move(r), std::move(f));
    }(self, probed, onResult, onFailure));
}

QCoro::Task<> selectionProbeAnswered(QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list,
                                     bool rememberedIpv6, NodePtr node, qint64 delay) {
    if (!self || !self->selection() || !self->selection()->selected || !(*self->selection()->selected == *node)) co_return;
    if (delay > 0 && list.size() > 1 && !self->regionTestRunning() && !self->environment().tunnelUp()) {
        self->retestRegion(tier, region, list);
        co_return;
    }
    if (node->ipv6Enabled != rememberedIpv6) co_await self->selectNode(tier, region, node);
}

QString NodeController::flagAsset(const QString &region) const {
    const QString base = extractBaseRegionCode(region, true);
    if (m_failedFlags.contains(base)) return resolveBrandAsset(QStringLiteral("assets/images/alias/{{source}}/flag.png"));
    return QStringLiteral("assets/images/flag/") + base + QStringLiteral(".png");
}

// ---- probes and region tests

ProbeEnvironment NodeController::probeEnvironment() {
    ProbeEnvironment env;
    env.ssl = nodeProbeSslConfiguration();
    env.limits = m_env.probeLimits;
    env.tunnelUp = m_env.tunnelUp;
    env.sendServerEndpoint = m_env.sendServerEndpoint;
    return env;
}

QCoro::Task<bool> NodeController::probeNode(NodePtr node, ProbeResultHandler onResult, ProbeFailureHandler onFailure,
                                            bool useStatusAddress) {
    // No temporaries in the awaited expression (g++ 12 may destroy them twice).
    ProbeEnvironment env = probeEnvironment();
    QCoro::Task<bool> probe = vesk::probeNode(std::move(env), std::move(node), std::move(onResult), std::move(onFailure), useStatusAddress);
    const bool answered = co_await std::move(probe);
    co_return answered;
}

QCoro::Task<> NodeController::testRegionNodes(QString tier, QString region, QList<NodePtr> nodes, bool silent) {
    co_await runRegionTest(*this, tier, region, nodes, silent);
}

void NodeController::retestRegion(QString tier, QString region, QList<NodePtr> nodes) {
    if (!m_env.ui || !m_env.ui->mounted()) return;
    const std::optional<NodeChoice> remembered = m_selection;
    setNodeSelection(std::nullopt);
    QPointer<NodeController> self(this);
    detach([](QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> nodes,
              std::optional<NodeChoice> remembered) -> QCoro::Task<> {
        co_await self->testRegionNodes(tier, region, nodes, true);
        if (!self) co_return;
        if (!self->m_selection) self->setNodeSelection(remembered);
        emit self->changed();
    }(self, tier, region, nodes, remembered));
}

} // namespace vesk
