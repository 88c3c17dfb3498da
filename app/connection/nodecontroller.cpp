/*
 * Keeps the node tables, region names, region weights and the selected node in step with the
 * backend. A fetch filters the answer, rebuilds the tables and only then checks the selection
 * against them, so that order matters. Answers are also saved, and the saved copies stand in when
 * a request fails while no host is chosen. A selection that is gone from the tables, or whose
 * probe fails, is cleared and can lead to a test of its region. Long work runs as coroutines in
 * m_tasks, so state may change across each await.
 */
#include "app/connection/nodecontroller.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/countrystate.h"
#include "app/backend/hoststate.h"
#include "app/connection/countrydetection.h"
#include "app/connection/nodeselection.h"
#include "app/connection/probethreads.h"
#include "app/connection/regionname.h"
#include "app/connection/regiontest.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/securevaluestore.h"
#include "platform/flagsource.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace vesk {

// Declared ahead because the probe handler in revalidateNodeSelection calls it before its
// definition.
QCoro::Task<> selectionProbeAnswered(QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list,
                                     bool rememberedIpv6, NodePtr node, qint64 delay);

namespace {

const QString kNodeList = QStringLiteral("node_list");
const QString kNodeRegions = QStringLiteral("node_regions");
// Suffix that gives the weights a freshness entry of their own, "node_regions_misc", beside the
// names under "node_regions".
const QString kMisc = QStringLiteral("_misc");
// Languages that fetchRegionNames keeps filled in the saved copy, whichever one is in use.
const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("zh_hans")};
const QString kBrandFlag = QStringLiteral("assets/images/alias/{{source}}/flag.png");

QString jsonText(const QVariant &value) {
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// Anything but a JSON object reads as nothing saved; an empty object still counts as a saved map.
std::optional<QVariantMap> storedMap(const std::optional<QJsonValue> &value) {
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject().toVariantMap();
}

QString nodeText(const QVariant &v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return jsonValueText(QJsonValue::fromVariant(v)).value_or(QString());
}

} // namespace

// Throws std::logic_error naming the first hook that is not set. The constructor calls it once, so
// later code can call these hooks without testing them.
void NodeControllerEnvironment::requireComplete() const {
    const std::pair<const char *, bool> entries[] = {
        {"account", bool(account)},         {"language", bool(language)},
        {"tunnelUp", bool(tunnelUp)},       {"stopTunnel", bool(stopTunnel)},
        {"startTunnel", bool(startTunnel)}, {"sendServerEndpoint", bool(sendServerEndpoint)},
        {"refreshUserStatus", bool(refreshUserStatus)}, {"ui", bool(ui)},
        {"probeSsl", bool(probeSsl)},
    };
    for (const auto &[name, set] : entries)
        if (!set) throw std::logic_error(std::string("node holder environment lacks ") + name);
}

NodeController::NodeController(NodeControllerDeps deps, NodeControllerEnvironment env, QObject *parent)
    : QObject(parent), m_deps(deps), m_env(std::move(env)), m_probeThreads(std::make_shared<ProbeThreads>()),
      m_tasks(deps.errors), m_alive(std::make_shared<bool>(true)) {
    // Checked before the timer is set, so an incomplete environment starts no work.
    m_env.requireComplete();
    // From the event loop: the holder's neighbours are all in place by then.
    QTimer::singleShot(0, this, [this] {
        // Warms the brand flag that views show for a missing region flag.
        m_tasks.start([](BrandAssets *brand) -> QCoro::Task<> {
            // The brand comes in as a parameter, not a capture: parameters live in the coroutine
            // frame, while the lambda object is gone once the starting statement ends.
            VESK_AWAIT(brand->load(kBrandFlag));
        }(&m_deps.brand));
        if (m_env.restoreAtStart) m_tasks.start(restoreSelectedNode());
    });
}

NodeController::~NodeController() {
    *m_alive = false;
    // Probes still under way keep only their connections; nothing runs on.
    m_probeThreads->stop();
}

void NodeController::storeSecureValue(const QString &key, const QString &text) {
    // Saving is not awaited.
    m_tasks.start(m_deps.secure.write(key, text));
}

// Prefers the order in which rebuildTables first met the regions over the map's sorted keys. With
// m_regions {"us", "de"} and both in the map, the result is "us", although firstKey() would give
// "de". An empty map gives an empty string.
QString NodeController::firstListedRegion(const QMap<QString, QList<NodePtr>> &regions) const {
    for (const QString &code : m_regions)
        if (regions.contains(code)) return code;
    return regions.isEmpty() ? QString() : regions.firstKey();
}

// Hands out a copy, so later changes to the shared node do not reach the caller. A selection
// without a node counts as none.
std::optional<ServerNode> NodeController::selectedNode() const {
    if (!m_selection || !m_selection->selected) return std::nullopt;
    return *m_selection->selected;
}

// ---- node list

QCoro::Task<> NodeController::fetchNodeList(bool reprobe, std::optional<std::chrono::milliseconds> maxAge, bool force) {
    // Read once, so the freshness check, the fetch mark and the region names all use the same
    // language even if it changes during an await.
    const QString language = m_env.language();
    ApiClient *api = &m_deps.api;
    CountryState &country = m_deps.country;
    FetchRefreshOptions stale;
    // force does not bypass the freshness check; it only takes server time out of it, and
    // needsRefresh still decides.
    stale.useServerTime = !force;
    stale.requireServerTime = false;
    stale.lang = language;
    if (maxAge) stale.maxAge = std::chrono::duration_cast<std::chrono::microseconds>(*maxAge);
    bool regionsChanged = false;
    if (!api->needsRefresh(kNodeList, stale)) {
        VESK_AWAIT(revalidateNodeSelection(reprobe, true));
    } else {
        // Set before the first await of this branch. Both the normal path and the catch block have
        // to clear it again.
        api->freshness().setInFlight(kNodeList, true);
        try {
            QString token;
            QString userType;
            if (const std::optional<NodeAccount> account = m_env.account()) {
                token = account->token;
                // audienceType wins over userType, and "free" stands in for both. An admin with
                // userType "vip" and no audienceType is sent as "vip-admin"; without an account
                // both texts stay empty.
                userType = account->audienceType.value_or(account->userType.value_or(QStringLiteral("free")));
                if (account->isAdmin) userType += QStringLiteral("-admin");
            }
            // The request carries the country code, so an unknown one is detected first, but only
            // in automatic mode.
            if (country.currentCountryCode().isEmpty() && country.isCountryAuto()) {
                VESK_AWAIT(m_deps.detection.detectCountry());
            }
            // Kept to notice below that the country changed while the request was under way.
            const QString askedCountry = country.currentCountryCode();
            VESK_AWAIT_AS(const QVariantMap fetched, requestNodeList(token, userType));
            FetchMarkOptions mark;
            mark.lang = language;
            // A saved list returned by requestNodeList is marked as fetched as well.
            api->markFetched(kNodeList, mark);
            // What is kept and saved is what the tables hold, so a start
            // without a backend files the very same nodes.
            const QVariantMap answer = readableNodeAnswer(fetched);
            VESK_AWAIT_AS(regionsChanged, rebuildTables(answer));
            m_rawNodes = answer;
            storeSecureValue(QStringLiteral("nodes"), jsonText(answer));
            // Must follow rebuildTables, since it looks the selection up in the new tables.
            VESK_AWAIT(revalidateNodeSelection(reprobe, true));
            // Cleared before the repeat below, which asks needsRefresh about the same key.
            api->freshness().setInFlight(kNodeList, false);
            // The list depends on the country it was asked for. If "de" was sent and the code is
            // "fr" by now, the list is asked for again with "fr".
            if (!country.currentCountryCode().isEmpty() && country.currentCountryCode() != askedCountry) {
                auto again = fetchNodeList(reprobe, std::nullopt, true);
                co_await std::move(again);
            } else {
                emit changed();
            }
        } catch (const std::exception &e) {
            api->freshness().setInFlight(kNodeList, false);
            logMessage(QStringLiteral("Node list not refreshed: ") + QString::fromUtf8(e.what()));
            emit changed();
            // The rebuild may have set this before a later step threw; a failed fetch must not
            // force the region names.
            regionsChanged = false;
        }
    }
    // Reached whether the list was fresh, fetched or failed, because names and weights have
    // freshness checks of their own. Neither is awaited.
    m_tasks.start(fetchRegionNames(std::nullopt, language, regionsChanged));
    m_tasks.start(fetchRegionWeights());
}

// Applies the same type tests as rebuildTables, so the saved answer and the tables hold the same
// nodes. {"a": [{region: "us"}, {region: 5}], "b": 7} becomes {"a": [{region: "us"}]}. A tier that
// loses all its items stays as an empty list.
QVariantMap readableNodeAnswer(const QVariantMap &answer) {
    QVariantMap readable;
    for (auto tier = answer.constBegin(); tier != answer.constEnd(); ++tier) {
        if (tier.value().typeId() != QMetaType::QVariantList) continue;
        QVariantList items;
        const QVariantList all = tier.value().toList();
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QVariant &item = all.at(i);
            if (item.typeId() != QMetaType::QVariantMap) continue;
            if (item.toMap().value(QStringLiteral("region")).typeId() != QMetaType::QString) {
                logMessage(QStringLiteral("Node list item %1 of tier %2 has no text region; skipped").arg(i).arg(tier.key()));
                continue;
            }
            items << item;
        }
        readable.insert(tier.key(), items);
    }
    return readable;
}

QCoro::Task<bool> NodeController::rebuildTables(QVariantMap answer) {
    // Filed aside and swapped in whole: the views never see a half-built table.
    NodeTiers enabledTiers;
    // Disabled nodes are filed apart, because revalidateNodeSelection offers them to admins only.
    NodeTiers disabledTiers;
    QStringList regionSet;
    for (auto tier = answer.constBegin(); tier != answer.constEnd(); ++tier) {
        if (tier.value().typeId() != QMetaType::QVariantList) continue;
        for (const QVariant &item : tier.value().toList()) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap map = item.toMap();
            const QVariant regionValue = map.value(QStringLiteral("region"));
            if (regionValue.typeId() != QMetaType::QString) continue;
            const QString region = regionValue.toString();
            // Each rebuild makes new node objects, so a selection from before it points to an old
            // one and has to be matched by value.
            auto node = std::make_shared<ServerNode>(serverNodeFromJson(QJsonObject::fromVariantMap(map), tier.key()));
            const QVariant disable = map.value(QStringLiteral("disable"));
            // Only a real boolean true disables a node; the text "true" or the number 1 leaves it
            // enabled.
            const bool disabled = disable.typeId() == QMetaType::Bool && disable.toBool();
            (disabled ? disabledTiers : enabledTiers)[tier.key()][region].append(node);
            // A list rather than a set, to keep first-seen order for firstListedRegion. Regions
            // with only disabled nodes are included.
            if (!regionSet.contains(region)) regionSet << region;
        }
    }
    m_enabled = std::move(enabledTiers);
    m_disabled = std::move(disabledTiers);
    const QStringList old = m_regions;
    // Compares as sets, so order does not count: {us, de} to {de, us} is no change, {us, de} to
    // {us, de, fr} is one. The first fill, from an empty list, reports no change.
    const bool changedRegions = !old.isEmpty() && QSet<QString>(old.begin(), old.end()) != QSet<QString>(regionSet.begin(), regionSet.end());
    m_regions = regionSet;
    // Only regions new to the list are looked up. Those without a flag are noted as failed, which
    // makes flagAsset answer with the brand flag.
    for (const QString &region : regionSet) {
        if (old.contains(region)) continue;
        const QString base = extractBaseRegionCode(region, true);
        if (!m_deps.flags.flagUrl(base)) m_failedFlags.insert(base);
    }
    co_return changedRegions;
}

// Returns the tier map of an "ok" answer. Any other status throws the backend's reason and never
// falls back to the saved list.
QCoro::Task<QVariantMap> NodeController::requestNodeList(QString token, QString userType) {
    GetOptions options;
    options.rawBody = true;
    options.query = {{QStringLiteral("token"), token},
                     {QStringLiteral("utype"), userType},
                     {QStringLiteral("country_code"), m_deps.country.currentCountryCode()}};
    VESK_AWAIT_AS(const ApiResult result, m_deps.api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=nodev2"), options));
    if (!result.contains(QStringLiteral("error"))) {
        if (result.value(QStringLiteral("status")).toString() == QStringLiteral("ok"))
            co_return result.value(QStringLiteral("node")).toMap();
        throw std::runtime_error(result.value(QStringLiteral("reason")).toString().toStdString());
    }
    // Without a chosen host the saved list is returned as if the backend had sent it. With one, or
    // with nothing saved, the error is thrown and the caller keeps its present tables.
    if (!m_deps.hosts.hostChosen()) {
        VESK_AWAIT_AS(const auto stored, m_deps.secure.readJson(QStringLiteral("nodes")));
        if (auto saved = storedMap(stored)) co_return *saved;
    }
    throw ApiError(result.value(QStringLiteral("error")));
}

// ---- region names and weights

QCoro::Task<> NodeController::fetchRegionNames(std::optional<QVariantMap> savedNames, std::optional<QString> language, bool force) {
    // An empty savedNames marks the outermost call. Nested calls get the saved map passed in and
    // write nothing, so one write at the end holds every language gathered.
    const QString lang = language.value_or(m_env.language());
    ApiClient *api = &m_deps.api;
    FetchRefreshOptions stale;
    stale.lang = lang;
    stale.requireServerTime = !force;
    if (!api->needsRefresh(kNodeRegions, stale)) co_return;
    try {
        api->freshness().setInFlight(kNodeRegions, true);
        VESK_AWAIT_AS(const QVariantMap fresh, requestRegionNames(lang));
        QMap<QString, QString> names;
        for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) names.insert(it.key(), nodeText(it.value()));
        // Filed and announced before the saved copy is read, so views need not wait for storage or
        // for the other languages.
        m_regionNames.insert(lang, names);
        FetchMarkOptions mark;
        mark.lang = lang;
        api->markFetched(kNodeRegions, mark);
        api->freshness().setInFlight(kNodeRegions, false);
        emit changed();

        const bool outermost = !savedNames;
        std::optional<QVariantMap> saved = savedNames;
        if (!saved) {
            VESK_AWAIT_AS(const auto stored, m_deps.secure.readJson(QStringLiteral("remoteRegions")));
            saved = storedMap(stored);
        }
        if (saved) {
            saved->insert(lang, fresh);
            // Other languages are asked for only with a chosen host, since otherwise the names
            // would come from this same saved copy.
            if (m_deps.hosts.hostChosen()) {
                const QStringList keys = fresh.keys();
                for (const QString &other : kLanguages) {
                    const QVariant entry = saved->value(other);
                    // Map keys are sorted, so equal region sets compare equal. If the fresh names
                    // cover {de, us}, a saved language with only {de} is fetched again. The
                    // recursion ends where the keys match or needsRefresh finds the language
                    // fresh.
                    if (entry.typeId() == QMetaType::QVariantMap && entry.toMap().keys() == keys) continue;
                    auto nested = fetchRegionNames(*saved, other);
                    co_await std::move(nested);
                    // The nested call filed its names in the table; keep them in the saved copy too.
                    QVariantMap filed;
                    for (auto it = m_regionNames.value(other).constBegin(); it != m_regionNames.value(other).constEnd(); ++it)
                        filed.insert(it.key(), it.value());
                    // The nested call swallows its own errors; if the table then has no names for
                    // the language, the older saved entry stays.
                    if (!filed.isEmpty()) saved->insert(other, filed);
                }
            }
        }
        if (outermost) {
            QVariantMap whole;
            // The saved map keeps languages not touched in this run. Only when nothing was saved
            // is it built from the names in memory.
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

// On an error with a chosen host it throws. Without one it gives the saved names of this language,
// or an empty map when there are none.
QCoro::Task<QVariantMap> NodeController::requestRegionNames(QString language) {
    GetOptions options;
    options.lang = language;
    VESK_AWAIT_AS(const ApiResult result, m_deps.api.sendGetRequest(QStringLiteral("/api/all/node_region?source=app"), options));
    if (!result.contains(QStringLiteral("error"))) co_return result.value(QStringLiteral("data")).toMap();
    if (m_deps.hosts.hostChosen()) throw ApiError(result.value(QStringLiteral("error")));
    VESK_AWAIT_AS(const auto stored, m_deps.secure.readJson(QStringLiteral("remoteRegions")));
    if (auto saved = storedMap(stored)) {
        const QVariant entry = saved->value(language);
        if (entry.typeId() == QMetaType::QVariantMap) co_return entry.toMap();
    }
    co_return QVariantMap();
}

QCoro::Task<> NodeController::fetchRegionWeights() {
    ApiClient *api = &m_deps.api;
    FetchRefreshOptions stale;
    stale.lang = m_env.language();
    stale.suffix = kMisc;
    if (!api->needsRefresh(kNodeRegions, stale)) co_return;
    // setInFlight takes the joined key, while needsRefresh and markFetched take the suffix as a
    // separate option. All three must mean the same entry.
    const QString key = kNodeRegions + kMisc;
    try {
        api->freshness().setInFlight(key, true);
        VESK_AWAIT_AS(const QVariantMap data, requestRegionData());
        // The whole answer is saved, not just the weights, so requestRegionData can return it
        // later in the same form.
        storeSecureValue(QStringLiteral("regionData"), jsonText(data));
        FetchMarkOptions mark;
        mark.lang = stale.lang;
        mark.suffix = kMisc;
        api->markFetched(kNodeRegions, mark);
        api->freshness().setInFlight(key, false);
        QMap<QString, qint64> weights;
        for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
            const QVariantMap entry = it.value().toMap();
            // A missing weight counts as 0, and so does text that is not a whole decimal number:
            // "12" gives 12, "abc" and "1.5" give 0.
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

// Falls back like requestRegionNames, except that the saved data is one map for all languages.
QCoro::Task<QVariantMap> NodeController::requestRegionData() {
    VESK_AWAIT_AS(const ApiResult result, m_deps.api.sendGetRequest(QStringLiteral("/api/all/node_region/miscellaneous?source=app")));
    if (!result.contains(QStringLiteral("error"))) co_return result.value(QStringLiteral("data")).toMap();
    if (m_deps.hosts.hostChosen()) throw ApiError(result.value(QStringLiteral("error")));
    VESK_AWAIT_AS(const auto stored, m_deps.secure.readJson(QStringLiteral("regionData")));
    if (auto saved = storedMap(stored)) co_return *saved;
    co_return QVariantMap();
}

// ---- selection

void NodeController::setNodeSelection(std::optional<NodeChoice> selection) {
    // The other methods here change the selection through this one, which keeps the analytics
    // parameters and the signal in step with it.
    m_selection = std::move(selection);
    const bool has = m_selection && m_selection->selected;
    // Without a node both parameters are still passed, as invalid variants, so the previous node's
    // name and type are not simply left standing.
    m_deps.analytics.setDefaultEventParameters(
        {{QStringLiteral("node_name"), has && m_selection->selected->name ? QVariant(*m_selection->selected->name) : QVariant()},
         {QStringLiteral("node_type"), has && m_selection->selected->type ? QVariant(*m_selection->selected->type) : QVariant()}});
    emit selectionChanged();
}

// The selection is set first, then sent to the tunnel, then saved. If sending throws, the result
// is false and nothing is saved, but the selection in memory is already the new one.
QCoro::Task<bool> NodeController::selectNode(QString tier, QString region, NodePtr node) {
    try {
        setNodeSelection(NodeChoice{tier, region, node});
        VESK_AWAIT(m_env.sendServerEndpoint(node));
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
    // Without a chosen host a missing node does not prove that it is gone, so everything is kept.
    // Callers therefore cannot take the selection to be empty after this.
    if (!m_deps.hosts.hostChosen()) co_return;
    setNodeSelection(std::nullopt);
    // Stopping the tunnel and removing the saved selection are started, not awaited; both may
    // still be under way on return.
    m_tasks.start(m_env.stopTunnel());
    m_tasks.start(m_deps.secure.remove(QString::fromLatin1(kNodeSelectionKey)));
    emit changed();
}

QCoro::Task<> NodeController::restoreSelectedNode() {
    VESK_AWAIT_AS(const std::optional<QString> text, m_deps.secure.read(QString::fromLatin1(kNodeSelectionKey)));
    if (!text) co_return;
    const std::optional<NodeSelection> saved = nodeSelectionFromJson(text->toUtf8());
    if (!saved) co_return;
    // Set directly rather than through selectNode, which would send the endpoint and save again
    // what was just read.
    setNodeSelection(NodeChoice{saved->type, saved->region, std::make_shared<ServerNode>(saved->selected)});
    VESK_AWAIT(revalidateNodeSelection(true));
    emit changed();
}

QCoro::Task<> NodeController::revalidateNodeSelection(bool reprobe, bool clearWhenEmpty) {
    if (!m_selection) co_return;
    const QString tier = m_selection->type;
    // A copy, so adding disabled nodes for an admin leaves m_enabled alone. Enabled us: [A] with
    // disabled us: [B] and de: [C] gives us: [A, B] and de: [C]. The node objects themselves stay
    // shared with the tables.
    QMap<QString, QList<NodePtr>> gathered = m_enabled.value(tier);
    const std::optional<NodeAccount> account = m_env.account();
    if (account && account->isAdmin) {
        const auto disabled = m_disabled.value(tier);
        for (auto it = disabled.constBegin(); it != disabled.constEnd(); ++it) gathered[it.key()] += it.value();
    }
    if (gathered.isEmpty()) {
        // fetchNodeList passes true, because the tables then reflect an answer and an empty tier
        // means that its nodes are gone.
        if (clearWhenEmpty) {
            VESK_AWAIT(clearNodeSelection());
        }
        co_return;
    }
    const QString region = m_selection->region;
    // Holds the node alive and unchanged as a reference, as the awaits below may replace
    // m_selection.
    const NodePtr selected = m_selection->selected;
    if (!gathered.contains(region) || !selected) {
        VESK_AWAIT(clearNodeSelection());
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
        VESK_AWAIT(clearNodeSelection());
        // The region still has nodes, so they are tested in place of the lost one, unless a region
        // test is already running.
        if (reprobe && !m_regionTestRunning) retestRegion(tier, region, list);
        co_return;
    }
    // Carries the known IPv6 flag over to the rebuilt node, which is the same object the table
    // holds.
    found->ipv6Enabled = selected->ipv6Enabled;
    // Equal nodes can still differ in disabled; selecting again sends and saves the new state.
    if (found->disabled != selected->disabled) {
        VESK_AWAIT(selectNode(tier, region, found));
    }
    if (!reprobe || m_regionTestRunning) co_return;
    // Read again, because selectNode above may have put the rebuilt node in place of the old one.
    NodePtr probed = m_selection && m_selection->selected ? m_selection->selected : selected;
    // Taken before the probe starts, so that selectionProbeAnswered can tell whether the flag
    // changed.
    const bool rememberedIpv6 = probed->ipv6Enabled;
    QPointer<NodeController> self(this);
    // A plain callback cannot await, so the clearing runs as a task of its own. The QPointer turns
    // null if the controller is destroyed first.
    auto onFailure = [self, tier, region, list](const QString &) {
        if (!self) return;
        self->m_tasks.start([](QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list) -> QCoro::Task<> {
            if (!self) co_return;
            VESK_AWAIT(self->clearNodeSelection());
            // The controller may have gone during the await, hence the second test. A region with
            // a single node has no other to try.
            if (self && list.size() > 1 && !self->m_regionTestRunning) self->retestRegion(tier, region, list);
        }(self, tier, region, list));
    };
    // The handler returns the coroutine of a free function: a capturing
    // coroutine lambda would lose its captures once the probe drops it.
    auto onResult = [self, tier, region, list, rememberedIpv6](NodePtr node, qint64 delay) {
        return selectionProbeAnswered(self, tier, region, list, rememberedIpv6, node, delay);
    };
    m_tasks.start([](QPointer<NodeController> self, NodePtr node, ProbeResultHandler r, ProbeFailureHandler f) -> QCoro::Task<> {
        if (!self) co_return;
        VESK_AWAIT(self->probeNode(node, std::move(r), std::move(f)));
    }(self, probed, onResult, onFailure));
}

QCoro::Task<> selectionProbeAnswered(QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> list,
                                     bool rememberedIpv6, NodePtr node, qint64 delay) {
    // The selection may have changed while the probe ran; an answer about another node is dropped.
    if (!self || !self->selection() || !self->selection()->selected || !(*self->selection()->selected == *node)) co_return;
    // With the tunnel down, a delay of 80 in a region of three nodes starts a region test. With
    // one node, the tunnel up or a test running, only the IPv6 check below applies.
    if (delay > 0 && list.size() > 1 && !self->regionTestRunning() && !self->environment().tunnelUp()) {
        self->retestRegion(tier, region, list);
        co_return;
    }
    // The probe found a different IPv6 state, so the node is selected again to send and save it.
    if (node->ipv6Enabled != rememberedIpv6) {
        VESK_AWAIT(self->selectNode(tier, region, node));
    }
}

// Failures are kept by base code, so regions that share one fall back to the brand flag together.
QString NodeController::flagAsset(const QString &region) const {
    const QString base = extractBaseRegionCode(region, true);
    if (!m_failedFlags.contains(base))
        if (const std::optional<QUrl> flag = m_deps.flags.flagUrl(base)) return flag->toString();
    return assetSource(m_deps.brand.resolve(kBrandFlag));
}

void NodeController::markFlagFailed(const QString &region) {
    const QString base = extractBaseRegionCode(region, true);
    // Returning early on a known failure keeps repeated reports from emitting changed() again and
    // again.
    if (base.isEmpty() || m_failedFlags.contains(base)) return;
    m_failedFlags.insert(base);
    emit changed();
}

// ---- probes and region tests

ProbeEnvironment NodeController::probeEnvironment() {
    ProbeEnvironment env;
    env.ssl = m_env.probeSsl();
    // Points into this controller, so the environment must not be used for new tasks after it is
    // destroyed.
    env.tasks = &m_tasks;
    env.limits = m_env.probeLimits;
    env.tunnelUp = m_env.tunnelUp;
    env.sendServerEndpoint = m_env.sendServerEndpoint;
    // Shared ownership: a probe under way can hold the threads object past the controller, whose
    // destructor stops it.
    env.threads = m_probeThreads;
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
    // The arguments are held by value in this coroutine's frame, so they last until the test ends.
    VESK_AWAIT(runRegionTest(*this, tier, region, nodes, silent));
}

void NodeController::retestRegion(QString tier, QString region, QList<NodePtr> nodes) {
    // Without a mounted view no test starts and the selection stays as it is.
    if (!m_env.ui || !m_env.ui->mounted()) return;
    const std::optional<NodeChoice> remembered = m_selection;
    // Emptied for the length of the test, so that a selection found afterwards must have been made
    // meanwhile. Unlike clearNodeSelection, this neither stops the tunnel nor removes the saved
    // selection.
    setNodeSelection(std::nullopt);
    QPointer<NodeController> self(this);
    m_tasks.start([](QPointer<NodeController> self, QString tier, QString region, QList<NodePtr> nodes,
                     std::optional<NodeChoice> remembered) -> QCoro::Task<> {
        if (!self) co_return;
        VESK_AWAIT(self->testRegionNodes(tier, region, nodes, true));
        if (!self) co_return;
        // Puts the earlier choice back only if none was made during the test; it may itself be
        // empty when the caller had already cleared it.
        if (!self->m_selection) self->setNodeSelection(remembered);
        emit self->changed();
    }(self, tier, region, nodes, remembered));
}

} // namespace vesk
