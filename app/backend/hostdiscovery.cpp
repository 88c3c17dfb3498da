// Host discovery: heartbeats, the candidate groups, the domain report and the
// timers that run discovery again.
#include "app/backend/hostdiscovery.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/backendenvironment.h"
#include "app/backend/hoststate.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/detach.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

const QString kMark = QStringLiteral("mark");

DiscoveryEnvironment defaults() {
    DiscoveryEnvironment env;
    env.tunnelUp = [] { return false; };
    env.isCountryAuto = [] { return false; };
    env.currentCountryCode = [] { return QString(); };
    env.setCountryCode = [](const QString &) {};
    env.userToken = [] { return QString(); };
    env.deviceModel = [] { return QSysInfo::productType(); };
    env.osVersion = [] { return QSysInfo::productVersion(); };
    env.recheckSilently = [] { detach(recheckHosts(RecheckOptions{.silent = true})); };
    return env;
}

// Which heartbeat of a host is the newest: a later one replaces the record, and
// an older one that finishes afterwards must leave that record alone.
QHash<QString, quint64> &heartbeatGeneration() {
    static QHash<QString, quint64> generations;
    return generations;
}

QSet<QString> hostsOf(const QList<QVariantMap> &records) {
    QSet<QString> out;
    for (const QVariantMap &r : records) out.insert(r.value(QStringLiteral("host")).toString());
    return out;
}

void writeHostList(const QString &key, const QStringList &list) {
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    detach(backendEnvironment().writeSecureValue(key, json));
}

void saveSortedHosts(QStringList hosts) {
    sortHostsByProbe(hosts);
    HostState::instance().setSavedHosts(hosts);
    writeHostList(QStringLiteral("hostList"), hosts);
}

// Texts of a reply list: null as empty, empties and later duplicates dropped.
QStringList replyList(const QVariant &value) {
    QStringList out;
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return out;
    for (const QVariant &item : value.toList()) {
        const QString text = item.isNull() ? QString() : item.toString();
        if (!text.isEmpty() && !out.contains(text)) out << text;
    }
    return out;
}

// A transport failure's text without the request URL: the URL carries the
// signature, which never leaves the client.
QString withoutUri(const QString &text) {
    const qsizetype at = text.indexOf(QStringLiteral(", uri="));
    return at < 0 ? text : text.left(at);
}

std::optional<ApiTransportError> transportErrorOf(const QVariantMap &entry) {
    const QVariant raw = entry.value(QStringLiteral("error")).toMap().value(QStringLiteral("raw"));
    if (!raw.canConvert<ApiTransportError>() || raw.typeId() != qMetaTypeId<ApiTransportError>()) return std::nullopt;
    return raw.value<ApiTransportError>();
}

QCoro::Task<> hubFollowUp(QStringList hub, QList<QVariantMap> failureSet, bool keepSavedList) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const QSet<QString> failed = hostsOf(failureSet);
    QStringList fresh;
    for (const QString &h : hub)
        if (!failed.contains(h)) fresh << h;
    if (!fresh.isEmpty()) {
        Heartbeats beats = probeHosts([] {}, keepSavedList, fresh, true);
        for (auto &beat : beats) {
            const std::optional<QVariantMap> answer = co_await std::move(beat);
            if (answer && isFailureRecord(*answer)) failureSet << *answer;
        }
    }
    auto &hs = HostState::instance();
    if (hub.contains(hs.apiHost())) {
        hs.setCandidateHosts(hub);
        saveSortedHosts(hub);
    }
}

QCoro::Task<> sendDomainReport(QList<QVariantMap> failureSet, bool keepSavedList) {
    QVariantList hubInvalid, msg, errorType, errorCode;
    for (const QVariantMap &record : failureSet) {
        hubInvalid << record.value(QStringLiteral("host")).toString();
        const QVariantMap error = record.value(QStringLiteral("error")).toMap();
        if (const auto raw = transportErrorOf(record)) {
            msg << withoutUri(raw->text);
            errorType << raw->type;
        } else {
            msg << QVariant();
            errorType << QVariant();
        }
        const QVariant code = error.value(QStringLiteral("error_code"));
        errorCode << (code.isValid() && !code.isNull() ? QVariant(code.toString()) : QVariant());
    }
    OrderedMap body{{QStringLiteral("hub_invalid"), hubInvalid},
                    {QStringLiteral("msg"), msg},
                    {QStringLiteral("error_type"), errorType},
                    {QStringLiteral("error_code"), errorCode}};
    const QString token = discoveryEnvironment().userToken();
    if (!token.isEmpty()) body.insert(QStringLiteral("token"), token);

    auto api = ServiceRegistry::instance().get<ApiClient>();
    if (!api) co_return;
    const QVariantMap reply = co_await reportInvalidDomains(*api, body);
    const QStringList hub = replyList(reply.value(QStringLiteral("hub")));
    const QStringList needle = replyList(reply.value(QStringLiteral("needle")));

    auto &hs = HostState::instance();
    if (!needle.isEmpty()) {
        hs.setNeedles(needle);
        hs.setSavedNeedles(needle);
        writeHostList(QStringLiteral("needleList"), needle);
    }
    if (hub.isEmpty()) co_return;
    hs.setCandidateHosts(hub);
    hs.updateTestHubProperty();
    if (hs.apiHostInList() || keepSavedList) {
        saveSortedHosts(hs.candidateHosts());
        co_return;
    }
    // The current host stays a candidate until one of the reported hosts answers.
    hs.setCandidateHosts(hub + QStringList{hs.apiHost()});
    hs.updateTestHubProperty();
    saveSortedHosts(hs.candidateHosts());
    detach(hubFollowUp(hub, failureSet, keepSavedList));
}

void acceptAnswer(const QString &host, const std::shared_ptr<QString> &chosenInBatch, bool overrideChosen,
                  bool keepSavedList, const std::function<void()> &onChosen, const QVariantMap &answer) {
    auto &hs = HostState::instance();
    if (!chosenInBatch->isEmpty() || !answer.contains(kMark)) return;
    if (!overrideChosen && hs.hostChosen()) return;
    *chosenInBatch = host;
    hs.setApiHost(host);
    hs.setHostChosen(true);
    hs.updateTestHubProperty();
    if (!keepSavedList && !hs.savedHosts().contains(hs.apiHost())) saveSortedHosts(hs.savedHosts() + QStringList{hs.apiHost()});
    if (onChosen) onChosen();
}

QCoro::Task<> fetchAndProbePage(QString page, std::function<void()> onChosen, bool keepSavedList,
                                std::shared_ptr<QSet<QString>> knownHosts, std::shared_ptr<Heartbeats> collected) {
    const QStringList hosts = co_await fetchFallbackPageHosts(page);
    QStringList fresh;
    for (const QString &h : hosts)
        if (!knownHosts->contains(h) && !fresh.contains(h)) fresh << h;
    auto &hs = HostState::instance();
    if (fresh.isEmpty() || hs.hostChosen()) co_return;
    for (const QString &h : fresh) knownHosts->insert(h);
    hs.setCandidateHosts(hs.candidateHosts() + fresh);
    Heartbeats beats = probeHosts(std::move(onChosen), keepSavedList, fresh, false);
    for (auto &beat : beats) collected->push_back(std::move(beat));
}

QCoro::Task<> probePinnedHost(QString pinned) {
    // Named, not a temporary of the co_await expression, which this compiler
    // may destroy twice.
    std::function<void(const QVariantMap &)> onAnswer = [pinned](const QVariantMap &answer) {
        if (!answer.contains(kMark)) return;
        auto &hs = HostState::instance();
        hs.setApiHost(pinned);
        hs.setHostChosen(true);
        hs.updateTestHubProperty();
    };
    co_await probeHost(pinned, onAnswer);
}

} // namespace

DiscoveryTables DiscoveryTables::fromDeploymentSettings() {
    const auto &settings = DeploymentSettings::instance();
    DiscoveryTables t;
    for (const QString &entry : settings.value(QStringLiteral("channel_hosts")).split(QLatin1Char(';'))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        QStringList hosts;
        for (const QString &h : entry.mid(eq + 1).split(QLatin1Char('|')))
            if (!h.trimmed().isEmpty()) hosts << h.trimmed();
        t.channelHosts.insert(entry.left(eq).trimmed(), hosts);
    }
    t.builtinHosts = settings.list(QStringLiteral("builtin_hosts"));
    t.fallbackPages = settings.list(QStringLiteral("fallback_pages"));
    return t;
}

const DiscoveryTables &DiscoveryEnvironment::builtIn() {
    if (!tables) tables = DiscoveryTables::fromDeploymentSettings();
    return *tables;
}

DiscoveryEnvironment &discoveryEnvironment() {
    static DiscoveryEnvironment env = defaults();
    return env;
}

void resetDiscoveryEnvironment() {
    discoveryEnvironment() = defaults();
    heartbeatGeneration().clear();
}

bool isFailureRecord(const QVariantMap &record) {
    return !record.isEmpty() && !record.contains(kMark) && record.value(QStringLiteral("host")).typeId() == QMetaType::QString;
}

Heartbeat probeHost(QString host, std::function<void(const QVariantMap &)> onAnswer) {
    auto &hs = HostState::instance();
    auto &env = discoveryEnvironment();
    const quint64 generation = ++heartbeatGeneration()[host];
    QElapsedTimer clock;
    clock.start();
    QVariantMap record{{QStringLiteral("start"), QDateTime::currentDateTime()},
                       {QStringLiteral("duration"), 0},
                       {QStringLiteral("status"), 0}};
    hs.setProbeRecord(host, record);
    auto stillNewest = [host, generation] { return heartbeatGeneration().value(host) == generation; };
    try {
        auto api = ServiceRegistry::instance().get<ApiClient>();
        if (!api) throw std::runtime_error("no backend client");
        GetOptions options;
        options.rawUrl = true;
        options.baseUrl = host;
        options.commonQuery = false;
        options.rawBody = true;
        options.timeout = env.heartbeatTimeout;
        const QString url = host + QStringLiteral("/light/link");
        QVariantMap answer = co_await api->sendGetRequest(url, options);

        const QString country = answer.value(QStringLiteral("country_code")).toString();
        if (!env.tunnelUp() && !country.isEmpty() && env.isCountryAuto() && country != env.currentCountryCode())
            env.setCountryCode(country);
        if (stillNewest()) {
            record.insert(QStringLiteral("duration"), clock.elapsed());
            record.insert(QStringLiteral("status"), 1);
            hs.setProbeRecord(host, record);
        }
        // Only the outcome: the answer of a failed heartbeat names the signed URL.
        logMessage(host + QStringLiteral(" response ") +
                   (answer.contains(kMark) ? QStringLiteral("mark")
                                           : answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("error_code"), QStringLiteral("no mark")).toString()));
        if (!answer.contains(kMark)) {
            QVariantMap failure{{QStringLiteral("error"), QVariantMap{{QStringLiteral("message"), backendEnvironment().translate(QStringLiteral("error_9500"), {})}}},
                                {QStringLiteral("host"), host}};
            for (auto it = answer.cbegin(); it != answer.cend(); ++it) failure.insert(it.key(), it.value());
            if (stillNewest()) {
                record.insert(QStringLiteral("status"), -1);
                hs.setProbeRecord(host, record);
            }
            answer = failure;
        }
        if (onAnswer) onAnswer(answer);
        co_return answer;
    } catch (const std::exception &e) {
        logMessage(host + QStringLiteral(" heartbeat error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logMessage(host + QStringLiteral(" heartbeat error"));
    }
    co_return std::nullopt;
}

Heartbeats probeHosts(std::function<void()> onChosen, bool keepSavedList, std::optional<QStringList> hosts, bool overrideChosen) {
    const QStringList list = hosts ? *hosts : HostState::instance().candidateHosts();
    auto chosenInBatch = std::make_shared<QString>();
    Heartbeats out;
    out.reserve(list.size());
    for (const QString &host : list) {
        out.push_back(probeHost(host, [=](const QVariantMap &answer) {
            acceptAnswer(host, chosenInBatch, overrideChosen, keepSavedList, onChosen, answer);
        }));
    }
    return out;
}

QCoro::Task<Heartbeats> probeFallbackPages(QStringList pages, std::function<void()> onChosen, bool keepSavedList,
                                           std::shared_ptr<QSet<QString>> knownHosts) {
    auto collected = std::make_shared<Heartbeats>();
    std::vector<QCoro::Task<>> fetches;
    for (const QString &page : pages) fetches.push_back(fetchAndProbePage(page, onChosen, keepSavedList, knownHosts, collected));
    for (auto &fetch : fetches) co_await std::move(fetch);
    co_return std::move(*collected);
}

QStringList &sortHostsByProbe(QStringList &hosts) {
    const auto &hs = HostState::instance();
    auto key = [&hs](const QString &host) {
        const std::optional<QVariantMap> record = hs.probeRecord(host);
        bool ok = false;
        int status = record ? record->value(QStringLiteral("status")).toInt(&ok) : 0;
        if (!ok) status = 0;
        qint64 duration = record ? record->value(QStringLiteral("duration")).toLongLong(&ok) : 0;
        if (!ok) duration = 0;
        return std::pair<int, qint64>(status, duration);
    };
    std::stable_sort(hosts.begin(), hosts.end(), [&key](const QString &a, const QString &b) {
        const auto [sa, da] = key(a);
        const auto [sb, db] = key(b);
        if (sa != sb) return sa > sb;
        if (sa == 0) return false;
        return da < db;
    });
    return hosts;
}

QCoro::Task<> discoverHosts(DiscoverOptions options) {
    auto &hs = HostState::instance();
    auto &env = discoveryEnvironment();
    const QDateTime now = QDateTime::currentDateTime();
    if (options.minInterval && hs.lastDiscovery().addMSecs(options.minInterval->count()) > now) co_return;
    hs.setLastDiscovery(now);

    QList<QVariantMap> failureSet;
    QList<QVariantMap> results;
    bool pageGroupFetched = false;
    const DiscoveryTables tables = env.builtIn();
    const QStringList channelList = tables.channelHosts.value(env.channel);
    const QList<QStringList> groups{QStringList(), hs.needles(), channelList, tables.builtinHosts, tables.fallbackPages};

    for (const QStringList &group : groups) {
        Heartbeats beats;
        if (group.isEmpty()) {
            if (!failureSet.isEmpty()) continue;
            beats = probeHosts(options.onChosen, options.keepSavedList);
        } else if (group == channelList || group == tables.builtinHosts) {
            const QSet<QString> failed = hostsOf(failureSet);
            QStringList fresh;
            for (const QString &h : group)
                if (!failed.contains(h)) fresh << h;
            if (fresh.isEmpty()) continue;
            hs.setCandidateHosts(hs.candidateHosts() + fresh);
            beats = probeHosts(options.onChosen, options.keepSavedList, fresh, false);
        } else {
            QStringList pages = group;
            if (pageGroupFetched) {
                const QStringList needles = hs.needles();
                pages.removeIf([&needles](const QString &p) { return needles.contains(p); });
            }
            if (pages.isEmpty()) continue;
            auto known = std::make_shared<QSet<QString>>(hostsOf(failureSet));
            beats = co_await probeFallbackPages(pages, options.onChosen, options.keepSavedList, known);
            pageGroupFetched = true;
            if (beats.empty()) continue;
        }
        for (auto &beat : beats) {
            const std::optional<QVariantMap> answer = co_await std::move(beat);
            if (answer) results << *answer;
        }
        results.removeIf([](const QVariantMap &r) { return !isFailureRecord(r); });
        failureSet = results;
        if (hostsOf(failureSet).contains(hs.apiHost())) hs.setHostChosen(false);
        if (hs.hostChosen()) {
            try {
                co_await sendDomainReport(failureSet, options.keepSavedList);
            } catch (const std::exception &e) {
                logMessage(QStringLiteral("Domain report failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logMessage(QStringLiteral("Domain report failed"));
            }
            co_return;
        }
    }

    if (!hs.hostChosen()) {
        if (hs.apiHost().isEmpty() && !hs.candidateHosts().isEmpty()) hs.setApiHost(hs.candidateHosts().constFirst());
        QString pinned;
        if (auto prefs = ServiceRegistry::instance().get<Preferences>()) pinned = prefs->value(QStringLiteral("host")).toString();
        if (!pinned.isEmpty()) detach(probePinnedHost(pinned));
        logMessage(QStringLiteral("No valid host, all heartbeat failed"));
    }
    if (options.onFailure && (!hs.hostChosen() || !hs.apiHostInList())) options.onFailure(buildFailureSummary(results));
}

QCoro::Task<QVariantMap> reportInvalidDomains(ApiClient &api, OrderedMap body) {
    auto &env = discoveryEnvironment();
    body.insert(QStringLiteral("device_model"), env.deviceModel());
    body.insert(QStringLiteral("device_os_version"), env.osVersion());
    const QVariantMap reply = co_await api.sendPostRequest(QStringLiteral("/api/v2/domain/report"), body, PostOptions{.rawBody = true});
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw std::runtime_error(reply.value(QStringLiteral("reason")).toString().toStdString());
    co_return reply;
}

void startPeriodicHostCheck() {
    QString pinned;
    if (auto prefs = ServiceRegistry::instance().get<Preferences>()) pinned = prefs->value(QStringLiteral("host")).toString();
    int period = 2;
    if (const auto text = RemoteConfig::instance().value(QStringLiteral("domain_check_period"))) {
        bool ok = false;
        const int parsed = text->trimmed().toInt(&ok, 10);
        if (ok) period = parsed;
    }
    const bool keep = !pinned.isEmpty() && pinned == HostState::instance().apiHost();
    DiscoverOptions options;
    options.keepSavedList = keep;
    options.minInterval = std::chrono::minutes(period);
    options.onChosen = [keep, pinned] {
        if (!keep || pinned.isEmpty()) return;
        HostState::instance().setApiHost(pinned);
        HostState::instance().updateTestHubProperty();
    };
    detach(discoverHosts(std::move(options)));
}

void startHostRetryTimer(QTimer &timer) {
    timer.stop();
    QObject::disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
    if (HostState::instance().hostChosen()) return;
    timer.setSingleShot(false);
    timer.setInterval(discoveryEnvironment().retryPeriod);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&timer] {
        if (HostState::instance().hostChosen()) {
            timer.stop();
            return;
        }
        discoveryEnvironment().recheckSilently();
    });
    timer.start();
}

} // namespace vesk
