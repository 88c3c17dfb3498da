// Host discovery: heartbeats, the candidate groups, the domain report and the
// timers that run discovery again.
#include "app/backend/hostdiscovery.h"

#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/backend/countrystate.h"
#include "app/backend/fallbackpages.h"
#include "app/backend/hoststate.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/currentuser.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/tunnel/tunnelservice.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

// Looks for a backend host whose answer carries kMark and settles it as the current host in
// HostState. A run walks groups of hosts and pages in order and starts a group's heartbeats
// together. The earliest marked answer reaches acceptAnswer, which sets the host and decides the
// run, while the run goes on awaiting the rest of the group to learn which hosts failed. With a
// host chosen, those failures are posted as a domain report, whose reply may replace the candidate
// hosts and the needles. Without one, the next group is tried.
const QString kMark = QStringLiteral("mark");

QSet<QString> hostsOf(const QList<QVariantMap> &records) {
    QSet<QString> out;
    for (const QVariantMap &r : records) out.insert(r.value(QStringLiteral("host")).toString());
    return out;
}

// Texts of a reply list: null as empty, empties and later duplicates dropped.
QStringList replyList(const QVariant &value) {
    QStringList out;
    // Anything but a list, such as a missing key or a single text, gives an empty list, which
    // callers take as nothing reported.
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
    // Cuts from the marker to the end: "Refused, uri=x" becomes "Refused".
    return at < 0 ? text : text.left(at);
}

std::optional<ApiTransportError> transportErrorOf(const QVariantMap &entry) {
    const QVariant raw = entry.value(QStringLiteral("error")).toMap().value(QStringLiteral("raw"));
    // canConvert alone would also admit types that merely convert; the exact type check accepts a
    // stored transport error and nothing else.
    if (!raw.canConvert<ApiTransportError>() || raw.typeId() != qMetaTypeId<ApiTransportError>()) return std::nullopt;
    return raw.value<ApiTransportError>();
}

} // namespace

// Stores the list as a compact JSON array. The write runs as a task of m_tasks, so callers go on
// before it has finished.
void HostDiscovery::writeHostList(const QString &key, const QStringList &list) {
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
    m_tasks.start(m_deps.secure.write(key, json));
}

// Takes a copy because the sort works in place. The sorted order goes both to HostState and to the
// secure store, so the two hold the same list.
void HostDiscovery::saveSortedHosts(QStringList hosts) {
    sortHostsByProbe(hosts);
    m_deps.hosts.setSavedHosts(hosts);
    writeHostList(QStringLiteral("hostList"), hosts);
}

QCoro::Task<> HostDiscovery::hubFollowUp(QStringList hub, QList<QVariantMap> failureSet, bool keepSavedList) {
    co_await pauseFor(*this, std::chrono::milliseconds(0));
    // Hosts that already failed in the run that sent the report are not probed again.
    const QSet<QString> failed = hostsOf(failureSet);
    QStringList fresh;
    for (const QString &h : hub)
        if (!failed.contains(h)) fresh << h;
    if (!fresh.isEmpty()) {
        // No run is passed, since the one behind the report is already decided. Overriding is on,
        // so a reported host that answers with the mark replaces the host chosen before.
        Heartbeats beats = probeHosts(nullptr, keepSavedList, fresh, true);
        // Awaiting the whole batch gives the sort below the finished probe records instead of
        // those of heartbeats still under way.
        for (auto &beat : beats) {
            const std::optional<QVariantMap> answer = co_await std::move(beat);
            if (answer && isFailureRecord(*answer)) failureSet << *answer;
        }
    }
    HostState &hs = m_deps.hosts;
    // Narrows the candidates to the hub only once one of its hosts is current. With hub a, b and
    // current host c, the list a, b, c stays until a or b answers; then it becomes a, b.
    if (hub.contains(hs.apiHost())) {
        hs.setCandidateHosts(hub);
        saveSortedHosts(hub);
    }
}

QCoro::Task<> HostDiscovery::sendDomainReport(QList<QVariantMap> failureSet, bool keepSavedList) {
    // Four parallel lists: index i in each describes the same failed host. A value that is absent
    // is therefore added as null, not skipped, or later entries would shift to the wrong host.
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
        // Codes are sent as text whatever type they arrived in.
        const QVariant code = error.value(QStringLiteral("error_code"));
        errorCode << (code.isValid() && !code.isNull() ? QVariant(code.toString()) : QVariant());
    }
    OrderedMap body{{QStringLiteral("hub_invalid"), hubInvalid},
                    {QStringLiteral("msg"), msg},
                    {QStringLiteral("error_type"), errorType},
                    {QStringLiteral("error_code"), errorCode}};
    const std::optional<User> &user = m_deps.user.user();
    if (user && isSignedIn(*user)) body.insert(QStringLiteral("token"), user->token);

    // A refused or failed report throws here, before any list has changed; runDiscovery catches it
    // and logs.
    VESK_AWAIT_AS(const QVariantMap reply, reportInvalidDomains(body));
    QStringList hub = replyList(reply.value(QStringLiteral("hub")));
    // Backend hosts from outside are https base URLs, as those of the fallback pages.
    hub.removeIf([](const QString &host) { return !isHttpsHost(host); });
    const QStringList needle = replyList(reply.value(QStringLiteral("needle")));

    HostState &hs = m_deps.hosts;
    // An empty reply list keeps the known needles. New ones serve a later run, as the current run
    // copied its groups at the start.
    if (!needle.isEmpty()) {
        hs.setNeedles(needle);
        hs.setSavedNeedles(needle);
        writeHostList(QStringLiteral("needleList"), needle);
    }
    if (hub.isEmpty()) co_return;
    hs.setCandidateHosts(hub);
    hs.updateTestHubProperty();
    // The current host is either confirmed by the hub or, with keepSavedList, not to be switched;
    // in both cases no follow-up probing is needed.
    if (hs.apiHostInList() || keepSavedList) {
        saveSortedHosts(hs.candidateHosts());
        co_return;
    }
    // The current host stays a candidate until one of the reported hosts answers.
    hs.setCandidateHosts(hub + QStringList{hs.apiHost()});
    hs.updateTestHubProperty();
    saveSortedHosts(hs.candidateHosts());
    // Reached only with keepSavedList false and a current host the hub does not name. The
    // follow-up is its own task, so the run can end without waiting for these heartbeats.
    m_tasks.start(hubFollowUp(hub, failureSet, keepSavedList));
}

void HostDiscovery::acceptAnswer(const QString &host, const std::shared_ptr<QString> &chosenInBatch, bool overrideChosen,
                                 bool keepSavedList, const std::shared_ptr<DiscoveryRun> &run, const QVariantMap &answer) {
    HostState &hs = m_deps.hosts;
    // chosenInBatch is shared by the batch's callbacks: the first marked answer fills it, and
    // later marked ones change nothing, so the quickest host wins.
    if (!chosenInBatch->isEmpty() || !answer.contains(kMark)) return;
    // Without overriding, a host settled by another batch in the meantime stands.
    if (!overrideChosen && hs.hostChosen()) return;
    *chosenInBatch = host;
    hs.setApiHost(host);
    hs.setHostChosen(true);
    hs.updateTestHubProperty();
    // probeHost writes the probe record before it calls back, so the appended host is normally
    // sorted by its fresh duration, among the answered ones.
    if (!keepSavedList && !hs.savedHosts().contains(hs.apiHost())) saveSortedHosts(hs.savedHosts() + QStringList{hs.apiHost()});
    // The decision comes with the first marked answer; whoever awaits it does not wait for the
    // slower hosts of the batch.
    if (run) run->decide(DiscoveryOutcome{DiscoveryOutcome::Kind::Chosen, {}});
}

QCoro::Task<> HostDiscovery::fetchAndProbePage(QString page, std::shared_ptr<DiscoveryRun> run, bool keepSavedList,
                                               std::shared_ptr<QSet<QString>> knownHosts, std::shared_ptr<Heartbeats> collected) {
    VESK_AWAIT_AS(const QStringList hosts, fetchFallbackPageHosts(page));
    QStringList fresh;
    for (const QString &h : hosts)
        if (!knownHosts->contains(h) && !fresh.contains(h)) fresh << h;
    HostState &hs = m_deps.hosts;
    // While this page loaded, a heartbeat from another page may have settled a host; then there is
    // nothing left to look for.
    if (fresh.isEmpty() || hs.hostChosen()) co_return;
    // No suspension lies between the check against knownHosts and this insert, so pages read at
    // the same time do not probe a host twice. If one page names a, b and the next b, c, the
    // second probes only c.
    for (const QString &h : fresh) knownHosts->insert(h);
    hs.setCandidateHosts(hs.candidateHosts() + fresh);
    Heartbeats beats = probeHosts(std::move(run), keepSavedList, fresh, false);
    // Heartbeats can only be moved. They go to the shared list so that the run can await them
    // after all pages are read.
    for (auto &beat : beats) collected->push_back(std::move(beat));
}

QCoro::Task<> HostDiscovery::probePinnedHost(QString pinned) {
    HostState *hs = &m_deps.hosts;
    // Unlike acceptAnswer, this sets the pinned host even if another was chosen meanwhile, and it
    // leaves the saved list alone.
    std::function<void(const QVariantMap &)> onAnswer = [pinned, hs](const QVariantMap &answer) {
        if (!answer.contains(kMark)) return;
        hs->setApiHost(pinned);
        hs->setHostChosen(true);
        hs->updateTestHubProperty();
    };
    VESK_AWAIT(probeHost(pinned, onAnswer));
}

DiscoveryTables DiscoveryTables::fromDeploymentSettings(const DeploymentSettings &settings) {
    DiscoveryTables t;
    for (const QString &entry : settings.value(QStringLiteral("channel_hosts")).split(QLatin1Char(';'))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Skips entries without "=" or with nothing before it. For example, "a=h1|h2;=h3;b" yields
        // only channel a with h1 and h2.
        if (eq <= 0) continue;
        QStringList hosts;
        for (const QString &h : entry.mid(eq + 1).split(QLatin1Char('|')))
            if (!h.trimmed().isEmpty()) hosts << h.trimmed();
        // A channel named twice keeps the hosts of its last entry.
        t.channelHosts.insert(entry.left(eq).trimmed(), hosts);
    }
    t.builtinHosts = settings.list(QStringLiteral("builtin_hosts"));
    t.fallbackPages = settings.list(QStringLiteral("fallback_pages"));
    return t;
}

// The channel, the timeouts and the retry period are not read from the deployment; they keep the
// defaults of the struct.
DiscoverySettings DiscoverySettings::fromDeployment(const DeploymentSettings &deployment) {
    DiscoverySettings s;
    s.tables = DiscoveryTables::fromDeploymentSettings(deployment);
    s.appKey = deployment.appKey();
    s.deviceModel = QSysInfo::productType();
    s.osVersion = QSysInfo::productVersion();
    return s;
}

// The dependencies are references and must outlive this object. m_tasks is declared last, so it is
// destroyed first, before the settings and generations its tasks use.
HostDiscovery::HostDiscovery(DiscoveryDeps deps, DiscoverySettings settings, QObject *parent)
    : QObject(parent), m_deps(deps), m_settings(std::move(settings)), m_tasks(deps.errors) {}

// The mark counts by presence, not by value. The empty map is excluded explicitly, and a "host"
// that is not text disqualifies the record.
bool isFailureRecord(const QVariantMap &record) {
    return !record.isEmpty() && !record.contains(kMark) && record.value(QStringLiteral("host")).typeId() == QMetaType::QString;
}

// A QCoro task starts running when called, so the request is under way before anyone awaits the
// result. That is why probeHosts can start a whole batch in a plain loop.
Heartbeat HostDiscovery::probeHost(QString host, std::function<void(const QVariantMap &)> onAnswer) {
    HostState &hs = m_deps.hosts;
    const quint64 generation = ++m_heartbeatGeneration[host];
    // The object may be destroyed while the request is pending; after the await, members are
    // touched only once this pointer has been checked.
    QPointer<HostDiscovery> self(this);
    QElapsedTimer clock;
    clock.start();
    // Status 0 ranks as untested in sortHostsByProbe. It replaces the result of an earlier
    // heartbeat at once, and it stays if the request throws.
    QVariantMap record{{QStringLiteral("start"), QDateTime::currentDateTime()},
                       {QStringLiteral("duration"), 0},
                       {QStringLiteral("status"), 0}};
    hs.setProbeRecord(host, record);
    auto stillNewest = [self, host, generation] { return self && self->m_heartbeatGeneration.value(host) == generation; };
    try {
        GetOptions options;
        options.rawUrl = true;
        options.baseUrl = host;
        options.commonQuery = false;
        options.rawBody = true;
        options.timeout = m_settings.heartbeatTimeout;
        const QString url = host + QStringLiteral("/light/link");
        VESK_AWAIT_AS(QVariantMap answer, m_deps.api.sendGetRequest(url, options));
        if (!self) co_return std::nullopt;

        // Only the service's own answer (it carries the mark) may set the
        // country: a portal or a stranger on the host's address may not.
        const QString country = answer.contains(kMark) ? answer.value(QStringLiteral("country_code")).toString() : QString();
        CountryState &countries = m_deps.country;
        // A country the user picked is kept, and so is the current one while the tunnel is
        // connected. Setting only a differing code avoids needless changes.
        if (!m_deps.tunnel.isTunnelConnected() && !country.isEmpty() && countries.isCountryAuto() &&
            country != countries.currentCountryCode())
            countries.setCountryCode(country);
        const bool marked = answer.contains(kMark);
        // The record is written once, already with its final status: an
        // answer without the mark ends it as failed, with its duration.
        if (stillNewest()) {
            record.insert(QStringLiteral("duration"), clock.elapsed());
            record.insert(QStringLiteral("status"), marked ? 1 : -1);
            hs.setProbeRecord(host, record);
        }
        // Only the outcome: the answer of a failed heartbeat names the signed URL.
        logMessage(host + QStringLiteral(" response ") +
                   (marked ? QStringLiteral("mark")
                           : answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("error_code"), QStringLiteral("no mark")).toString()));
        if (!marked) {
            // These are defaults that the answer's own entries overwrite below: an answer with its
            // own "error" keeps it, one without gets the translated error_9500 text.
            QVariantMap failure{{QStringLiteral("error"), QVariantMap{{QStringLiteral("message"), m_deps.l10n.translate(QStringLiteral("error_9500"))}}},
                                {QStringLiteral("host"), host}};
            for (auto it = answer.cbegin(); it != answer.cend(); ++it) failure.insert(it.key(), it.value());
            answer = failure;
        }
        // Called after the record is written, because acceptAnswer may sort hosts by it. An
        // exception from the callback is caught below and yields no answer.
        if (onAnswer) onAnswer(answer);
        co_return answer;
    } catch (const std::exception &e) {
        logMessage(host + QStringLiteral(" heartbeat error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

Heartbeats HostDiscovery::probeHosts(std::shared_ptr<DiscoveryRun> run, bool keepSavedList, std::optional<QStringList> hosts,
                                     bool overrideChosen) {
    // No list means the current candidates, while a given empty list probes nothing. The copy
    // keeps the batch fixed even if the candidates change later.
    const QStringList list = hosts ? *hosts : m_deps.hosts.candidateHosts();
    // Shared ownership is needed because the callbacks run after this function has returned.
    auto chosenInBatch = std::make_shared<QString>();
    Heartbeats out;
    out.reserve(list.size());
    for (const QString &host : list) {
        out.push_back(probeHost(host, [=, this](const QVariantMap &answer) {
            acceptAnswer(host, chosenInBatch, overrideChosen, keepSavedList, run, answer);
        }));
    }
    return out;
}

QCoro::Task<Heartbeats> HostDiscovery::probeFallbackPages(QStringList pages, std::shared_ptr<DiscoveryRun> run, bool keepSavedList,
                                           std::shared_ptr<QSet<QString>> knownHosts) {
    auto collected = std::make_shared<Heartbeats>();
    std::vector<QCoro::Task<>> fetches;
    // Starts all the page reads before the first is awaited, so the total wait is about that of
    // the slowest page, not the sum.
    for (const QString &page : pages) fetches.push_back(fetchAndProbePage(page, run, keepSavedList, knownHosts, collected));
    for (auto &fetch : fetches) co_await std::move(fetch);
    // By now every fetch has finished and nothing appends any more, so the list can be moved out.
    co_return std::move(*collected);
}

QStringList &HostDiscovery::sortHostsByProbe(QStringList &hosts) const {
    const HostState &hs = m_deps.hosts;
    // A host without a record, or with values that are not numbers, counts as status 0 and
    // duration 0.
    auto key = [&hs](const QString &host) {
        const std::optional<QVariantMap> record = hs.probeRecord(host);
        bool ok = false;
        int status = record ? record->value(QStringLiteral("status")).toInt(&ok) : 0;
        if (!ok) status = 0;
        qint64 duration = record ? record->value(QStringLiteral("duration")).toLongLong(&ok) : 0;
        if (!ok) duration = 0;
        return std::pair<int, qint64>(status, duration);
    };
    // Higher status comes first, then shorter duration. With a (1, 300 ms), b (-1, 50 ms), c
    // without a record and d (1, 120 ms), the order is d, a, c, b.
    std::stable_sort(hosts.begin(), hosts.end(), [&key](const QString &a, const QString &b) {
        const auto [sa, da] = key(a);
        const auto [sb, db] = key(b);
        if (sa != sb) return sa > sb;
        // Untested hosts compare as equal, and the stable sort then keeps the order they came in.
        if (sa == 0) return false;
        return da < db;
    });
    return hosts;
}

std::shared_ptr<DiscoveryRun> HostDiscovery::startDiscovery(DiscoverOptions options) {
    auto run = std::make_shared<DiscoveryRun>();
    // The coroutine gets everything as parameters, not captures: the lambda object is gone after
    // this statement, while parameters live in the coroutine's own frame.
    m_tasks.start([](HostDiscovery *self, DiscoverOptions o, std::shared_ptr<DiscoveryRun> run) -> QCoro::Task<> {
        try {
            VESK_AWAIT(self->runDiscovery(std::move(o), run));
        } catch (...) {
            // Whoever awaits the run must not wait forever; the error itself
            // goes to the reporting path.
            run->end();
            throw;
        }
        run->end();
    }(this, std::move(options), run));
    return run;
}

// Returns at the decision, not at the end of the run; the remaining heartbeats and the domain
// report go on as a task in m_tasks.
QCoro::Task<DiscoveryOutcome> HostDiscovery::discoverHosts(DiscoverOptions options) {
    const std::shared_ptr<DiscoveryRun> run = startDiscovery(std::move(options));
    VESK_AWAIT_AS(const DiscoveryOutcome outcome, run->decision());
    co_return outcome;
}

QCoro::Task<> HostDiscovery::runDiscovery(DiscoverOptions options, std::shared_ptr<DiscoveryRun> run) {
    HostState &hs = m_deps.hosts;
    const QDateTime now = QDateTime::currentDateTime();
    // With an interval of 2 minutes and a last discovery at 10:00:00, a call at 10:01:30 is
    // skipped. A skipped call does not move the stored time, so the interval counts from the last
    // run that went ahead.
    if (options.minInterval && hs.lastDiscovery().addMSecs(options.minInterval->count()) > now) {
        run->decide(DiscoveryOutcome{DiscoveryOutcome::Kind::Skipped, {}});
        co_return;
    }
    hs.setLastDiscovery(now);

    QList<QVariantMap> failureSet;
    QList<QVariantMap> results;
    bool pageGroupFetched = false;
    // A copy, since settings() lets callers change the tables while this run is suspended.
    const DiscoveryTables tables = m_settings.tables;
    const QStringList channelList = tables.channelHosts.value(m_settings.channel);
    // The order is the order of trial. The empty list in front stands for the current candidates;
    // needles and fallback pages hold page addresses, the two groups between them hold hosts.
    const QList<QStringList> groups{QStringList(), hs.needles(), channelList, tables.builtinHosts, tables.fallbackPages};

    for (const QStringList &group : groups) {
        Heartbeats beats;
        if (group.isEmpty()) {
            // A group that is empty by configuration also lands here. It is passed over once
            // failures are known; without them the current candidates are probed again.
            if (!failureSet.isEmpty()) continue;
            beats = probeHosts(run, options.keepSavedList);
        } else if (group == channelList || group == tables.builtinHosts) {
            const QSet<QString> failed = hostsOf(failureSet);
            QStringList fresh;
            for (const QString &h : group)
                if (!failed.contains(h)) fresh << h;
            if (fresh.isEmpty()) continue;
            // The new hosts join the candidates before probing, so a host chosen from this group
            // is already in the list.
            hs.setCandidateHosts(hs.candidateHosts() + fresh);
            beats = probeHosts(run, options.keepSavedList, fresh, false);
        } else {
            QStringList pages = group;
            // Once the needles have been read, a fallback page that is also a needle is not
            // fetched again: needles p1, p2 and pages p2, p3 leave only p3.
            if (pageGroupFetched) {
                const QStringList needles = hs.needles();
                pages.removeIf([&needles](const QString &p) { return needles.contains(p); });
            }
            if (pages.isEmpty()) continue;
            // Seeded with the failed hosts, so a page naming one of them does not cause another
            // heartbeat.
            auto known = std::make_shared<QSet<QString>>(hostsOf(failureSet));
            VESK_AWAIT_AS(beats, probeFallbackPages(pages, run, options.keepSavedList, known));
            pageGroupFetched = true;
            if (beats.empty()) continue;
        }
        // Awaits the whole group even after a host was chosen, because the report needs its
        // complete failures. A heartbeat that ended in an exception yields nothing and is not
        // reported.
        for (auto &beat : beats) {
            const std::optional<QVariantMap> answer = co_await std::move(beat);
            if (answer) results << *answer;
        }
        // Marked answers are dropped, while failures from earlier groups stay, so the set grows
        // from group to group.
        results.removeIf([](const QVariantMap &r) { return !isFailureRecord(r); });
        failureSet = results;
        // A host chosen by an earlier run loses that standing when it fails now, which lets the
        // search go on. If another host of the group answered, that one is current and the flag
        // stays.
        if (hostsOf(failureSet).contains(hs.apiHost())) hs.setHostChosen(false);
        if (hs.hostChosen()) {
            try {
                VESK_AWAIT(sendDomainReport(failureSet, options.keepSavedList));
            } catch (const std::exception &e) {
                logMessage(QStringLiteral("Domain report failed: ") + QString::fromUtf8(e.what()));
            }
            co_return;
        }
    }

    if (!hs.hostChosen()) {
        // Gives requests some address to go to although no host has answered; hostChosen stays
        // false.
        if (hs.apiHost().isEmpty() && !hs.candidateHosts().isEmpty()) hs.setApiHost(hs.candidateHosts().constFirst());
        const QString pinned = m_deps.prefs.value(QStringLiteral("host")).toString();
        if (!pinned.isEmpty()) m_tasks.start(probePinnedHost(pinned));
        logMessage(QStringLiteral("No valid host, all heartbeat failed"));
    }
    // The loop can also run out through its skipped groups while a host is chosen, so both
    // conditions are tested again.
    if (!hs.hostChosen() || !hs.apiHostInList())
        run->decide(DiscoveryOutcome{DiscoveryOutcome::Kind::Failed, buildFailureSummary(results)});
}

QCoro::Task<QVariantMap> HostDiscovery::reportInvalidDomains(OrderedMap body) {
    body.insert(QStringLiteral("device_model"), m_settings.deviceModel);
    body.insert(QStringLiteral("device_os_version"), m_settings.osVersion);
    PostOptions raw;
    raw.rawBody = true;
    VESK_AWAIT_AS(const QVariantMap reply, m_deps.api.sendPostRequest(QStringLiteral("/api/v2/domain/report"), body, raw));
    // Two kinds of refusal throw: an "error" entry, and a status other than "ok". A missing status
    // reads as empty text and is refused too.
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw std::runtime_error(reply.value(QStringLiteral("reason")).toString().toStdString());
    co_return reply;
}

void HostDiscovery::startPeriodicHostCheck() {
    const QString pinned = m_deps.prefs.value(QStringLiteral("host")).toString();
    // Minutes between checks when the configuration has no readable number: " 5 " gives 5, while
    // "5m" keeps 2.
    int period = 2;
    if (const auto text = m_deps.config.value(QStringLiteral("domain_check_period"))) {
        bool ok = false;
        const int parsed = text->trimmed().toInt(&ok, 10);
        if (ok) period = parsed;
    }
    // True only while the pinned host is the one in use. The run then leaves the saved list alone
    // when it chooses a host, and the pinned one is restored afterwards.
    const bool keep = !pinned.isEmpty() && pinned == m_deps.hosts.apiHost();
    DiscoverOptions options;
    options.keepSavedList = keep;
    options.minInterval = std::chrono::minutes(period);
    m_tasks.start([](HostDiscovery *self, DiscoverOptions o, bool keep, QString pinned) -> QCoro::Task<> {
        VESK_AWAIT_AS(const DiscoveryOutcome outcome, self->discoverHosts(std::move(o)));
        // The pinned host stays in use while the lists are refreshed.
        if (!outcome.chosen() || !keep || pinned.isEmpty()) co_return;
        // The run may have made another host current. Only the address is put back; hostChosen
        // stays as the run set it.
        self->m_deps.hosts.setApiHost(pinned);
        self->m_deps.hosts.updateTestHubProperty();
    }(this, std::move(options), keep, pinned));
}

void HostDiscovery::startHostRetryTimer(QTimer &timer) {
    timer.stop();
    // Drops all receivers of this timer's timeout. Without it, each restart would add a
    // connection, and two starts would emit two signals per tick.
    QObject::disconnect(&timer, &QTimer::timeout, nullptr, nullptr);
    if (m_deps.hosts.hostChosen()) return;
    timer.setSingleShot(false);
    timer.setInterval(m_settings.retryPeriod);
    // Using this as context ends the connection with this object. The captured timer reference
    // holds because the connection also ends when the timer is destroyed.
    QObject::connect(&timer, &QTimer::timeout, this, [this, &timer] {
        if (m_deps.hosts.hostChosen()) {
            timer.stop();
            return;
        }
        // Only asks for a re-check; whoever receives the signal has to start the discovery.
        emit silentRecheckRequested();
    });
    timer.start();
}

QCoro::Task<QStringList> HostDiscovery::fetchFallbackPageHosts(QString pageUrl) {
    try {
        GetOptions options;
        options.rawUrl = true;
        options.sign = false;
        options.commonQuery = false;
        options.timeout = m_settings.pageTimeout;
        VESK_AWAIT_AS(const QVariantMap result, m_deps.api.sendGetRequest(pageUrl, options));
        const QVariant data = result.value(QStringLiteral("data"));
        // Without text under "data" there is nothing to decipher, and the page counts as naming no
        // hosts.
        if (data.typeId() != QMetaType::QString) co_return QStringList();
        co_return fallbackPageHosts(data.toString(), m_settings.appKey);
    } catch (const std::exception &e) {
        // Catching here keeps one unreadable page from ending probeFallbackPages while it awaits
        // the others.
        logMessage(QStringLiteral("Fallback page failed: ") + QString::fromUtf8(e.what()));
    }
    co_return QStringList();
}

} // namespace vesk
