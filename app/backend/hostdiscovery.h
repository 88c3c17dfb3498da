#pragma once
#include "app/backend/discoveryrun.h"
#include "app/foundation/orderedjson.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace vesk {

class ApiClient;
class CountryState;
class CurrentUser;
class DeploymentSettings;
class HostState;
class LocalisationController;
class Preferences;
class SecureValueStore;
class ConfigValues;
class TunnelService;

// The built-in host tables of this deployment (from the deployment settings).
struct DiscoveryTables {
    // distribution channel -> its backend hosts
    QHash<QString, QStringList> channelHosts;
    QStringList builtinHosts;
    QStringList fallbackPages;

    // "channel_hosts" is "<channel>=host|host|host", channels separated by ";".
    static DiscoveryTables fromDeploymentSettings(const DeploymentSettings &settings);
};

// Discovery's fixed inputs and bounds.
struct DiscoverySettings {
    DiscoveryTables tables;
    QByteArray appKey; // deciphers the host lists of fallback pages
    QString channel = QStringLiteral("seo");
    std::chrono::milliseconds heartbeatTimeout{60000};
    std::chrono::milliseconds pageTimeout{60000};
    std::chrono::milliseconds retryPeriod{60000};
    QString deviceModel;
    QString osVersion;

    // The deployment's tables and key, with this machine's model and version.
    static DiscoverySettings fromDeployment(const DeploymentSettings &settings);
};

// One started heartbeat: yields its answer, or none after an unexpected error.
using Heartbeat = QCoro::Task<std::optional<QVariantMap>>;
using Heartbeats = std::vector<Heartbeat>;

struct DiscoverOptions {
    bool keepSavedList = false;
    std::optional<std::chrono::milliseconds> minInterval;
};

// What discovery reads and changes around it.
struct DiscoveryDeps {
    HostState &hosts;
    ApiClient &api;
    SecureValueStore &secure;
    const Preferences &prefs;
    const ConfigValues &config;
    CountryState &country;
    const TunnelService &tunnel;
    const CurrentUser &user;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

// Finds a working backend host: heartbeats over the saved, built-in and
// fallback hosts, the domain report, and the timers that run discovery again.
class HostDiscovery : public QObject {
    Q_OBJECT
public:
    HostDiscovery(DiscoveryDeps deps, DiscoverySettings settings, QObject *parent = nullptr);

    const DiscoverySettings &settings() const { return m_settings; }
    DiscoverySettings &settings() { return m_settings; }

    // Starts a run that probes the candidate groups in order until one host
    // answers with "mark"; the run's own work outlives no one but this holder.
    std::shared_ptr<DiscoveryRun> startDiscovery(DiscoverOptions options);
    // Starts a run and yields its decision.
    QCoro::Task<DiscoveryOutcome> discoverHosts(DiscoverOptions options);
    // One heartbeat; a failure record when the answer lacks "mark".
    Heartbeat probeHost(QString host, std::function<void(const QVariantMap &)> onAnswer = {});
    // Starts a heartbeat per host; the first answer with "mark" settles the
    // host and decides the run, when there is one.
    Heartbeats probeHosts(std::shared_ptr<DiscoveryRun> run, bool keepSavedList,
                          std::optional<QStringList> hosts = std::nullopt, bool overrideChosen = true);
    // Reads every page at once and probes the new hosts each one names.
    QCoro::Task<Heartbeats> probeFallbackPages(QStringList pages, std::shared_ptr<DiscoveryRun> run, bool keepSavedList,
                                               std::shared_ptr<QSet<QString>> knownHosts);
    // The hosts a fallback page carries; empty on any failure.
    QCoro::Task<QStringList> fetchFallbackPageHosts(QString pageUrl);
    // Sends the report of failed hosts; throws on a refused or failed report.
    QCoro::Task<QVariantMap> reportInvalidDomains(OrderedMap body);

    // Sorted in place by probe record: answered (fastest first), untested, failed.
    QStringList &sortHostsByProbe(QStringList &hosts) const;

    // A throttled discovery on return to the foreground.
    void startPeriodicHostCheck();
    // (Re)starts the home screen's 60-second retry timer, held by its owner;
    // each tick while no host is chosen asks for a silent re-check.
    void startHostRetryTimer(QTimer &timer);

Q_SIGNALS:
    void silentRecheckRequested();

private:
    void writeHostList(const QString &key, const QStringList &list);
    void saveSortedHosts(QStringList hosts);
    QCoro::Task<> hubFollowUp(QStringList hub, QList<QVariantMap> failureSet, bool keepSavedList);
    QCoro::Task<> sendDomainReport(QList<QVariantMap> failureSet, bool keepSavedList);
    QCoro::Task<> runDiscovery(DiscoverOptions options, std::shared_ptr<DiscoveryRun> run);
    void acceptAnswer(const QString &host, const std::shared_ptr<QString> &chosenInBatch, bool overrideChosen,
                      bool keepSavedList, const std::shared_ptr<DiscoveryRun> &run, const QVariantMap &answer);
    QCoro::Task<> fetchAndProbePage(QString page, std::shared_ptr<DiscoveryRun> run, bool keepSavedList,
                                    std::shared_ptr<QSet<QString>> knownHosts, std::shared_ptr<Heartbeats> collected);
    QCoro::Task<> probePinnedHost(QString pinned);

    DiscoveryDeps m_deps;
    DiscoverySettings m_settings;
    // Which heartbeat of a host is the newest: a later one replaces the
    // record, and an older one that finishes afterwards leaves it alone.
    QHash<QString, quint64> m_heartbeatGeneration;
    TaskScope m_tasks;
};

// A map is a failure record: present, no "mark", a text "host".
bool isFailureRecord(const QVariantMap &record);

// At most two representative failures with their class counts appended.
QList<QVariantMap> buildFailureSummary(const QList<QVariantMap> &results);

// The transport class of a failure entry: 9408, 7408, 7400, 9502 or 9500;
// 0 when the entry has no error message.
int failureClass(const QVariantMap &entry);

} // namespace vesk
