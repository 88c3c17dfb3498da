#pragma once
#include "app/foundation/orderedjson.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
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

// The built-in host tables of this deployment (from the deployment settings).
struct DiscoveryTables {
    // distribution channel -> its backend hosts
    QHash<QString, QStringList> channelHosts;
    QStringList builtinHosts;
    QStringList fallbackPages;

    // "channel_hosts" is "<channel>=host|host|host", channels separated by ";".
    static DiscoveryTables fromDeploymentSettings();
};

// What discovery reads from other subsystems, and its bounds. Each reader has
// a harmless default so discovery works before its neighbours are wired in.
struct DiscoveryEnvironment {
    std::optional<DiscoveryTables> tables; // read from the deployment settings when none
    QString channel = QStringLiteral("seo");
    std::chrono::milliseconds heartbeatTimeout{60000};
    std::chrono::milliseconds pageTimeout{60000};
    std::chrono::milliseconds retryPeriod{60000};

    std::function<bool()> tunnelUp;
    std::function<bool()> isCountryAuto;
    std::function<QString()> currentCountryCode;
    std::function<void(const QString &)> setCountryCode;
    // The signed-in user's token while a navigator context exists, else empty.
    std::function<QString()> userToken;
    std::function<QString()> deviceModel;
    std::function<QString()> osVersion;
    // A silent re-check (the retry timer's tick).
    std::function<void()> recheckSilently;

    const DiscoveryTables &builtIn();
};

DiscoveryEnvironment &discoveryEnvironment();
void resetDiscoveryEnvironment();

// One started heartbeat: yields its answer, or none after an unexpected error.
using Heartbeat = QCoro::Task<std::optional<QVariantMap>>;
using Heartbeats = std::vector<Heartbeat>;

struct DiscoverOptions {
    std::function<void()> onChosen;
    std::function<void(const QList<QVariantMap> &failures)> onFailure;
    bool keepSavedList = false;
    std::optional<std::chrono::milliseconds> minInterval;
};

// Probes the candidate groups in order until one host answers with "mark".
QCoro::Task<> discoverHosts(DiscoverOptions options);

// One heartbeat; a failure record when the answer lacks "mark".
Heartbeat probeHost(QString host, std::function<void(const QVariantMap &)> onAnswer = {});

// Starts a heartbeat per host; the first answer with "mark" settles the host.
Heartbeats probeHosts(std::function<void()> onChosen, bool keepSavedList,
                      std::optional<QStringList> hosts = std::nullopt, bool overrideChosen = true);

// Reads every page at once and probes the new hosts each one names.
QCoro::Task<Heartbeats> probeFallbackPages(QStringList pages, std::function<void()> onChosen, bool keepSavedList,
                                           std::shared_ptr<QSet<QString>> knownHosts);

// The hosts a fallback page carries; empty on any failure.
QCoro::Task<QStringList> fetchFallbackPageHosts(QString pageUrl);

// Sorted in place by probe record: answered (fastest first), untested, failed.
QStringList &sortHostsByProbe(QStringList &hosts);

// A map is a failure record: present, no "mark", a text "host".
bool isFailureRecord(const QVariantMap &record);

// At most two representative failures with their class counts appended.
QList<QVariantMap> buildFailureSummary(const QList<QVariantMap> &results);

// The transport class of a failure entry: 9408, 7408, 7400, 9502 or 9500;
// 0 when the entry has no error message.
int failureClass(const QVariantMap &entry);

// Sends the report of failed hosts; throws on a refused or failed report.
QCoro::Task<QVariantMap> reportInvalidDomains(ApiClient &api, OrderedMap body);

// A throttled discovery on return to the foreground.
void startPeriodicHostCheck();

// (Re)starts the home screen's 60-second retry timer, held by its owner.
void startHostRetryTimer(QTimer &timer);

} // namespace vesk
