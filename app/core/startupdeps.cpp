/*
 * Provides the default start-up hooks, among them host discovery, the failure dialog and the brand
 * asset lookup. The table is filled on first use, and reset() puts the defaults back over any
 * replacement. discover() calls probeHost through the table, so replacing that one hook also
 * changes what discovery sees. Several defaults do nothing or return no value.
 */
#include "app/core/startupdeps.h"

#include "app/backend/apiclient.h"
#include "app/backend/hoststate.h"
#include "app/content/dialogservice.h"
#include "app/core/appcontext.h"
#include "app/core/deploymentsettings.h"
#include "app/core/navdeps.h"
#include "app/core/serviceregistry.h"

#include <QFile>
#include <QStandardPaths>

namespace vesk {

namespace {

// The host is taken by value because a coroutine can outlive the caller's string. An empty map
// means failure, whether there is no client or the answer holds "error".
QCoro::Task<QVariantMap> probe(QString host) {
    auto api = ServiceRegistry::instance().get<ApiClient>();
    if (!api) co_return QVariantMap();
    GetOptions get;
    get.baseUrl = host;
    get.rawBody = true;
    // Hosts are asked one after another, so a single short attempt limits the delay: three silent
    // hosts cost about 15 seconds instead of a multiple of that.
    get.retries = 0;
    get.timeout = std::chrono::seconds(5);
    QVariantMap answer = co_await api->sendGetRequest(host + QStringLiteral("/light/link"), get);
    if (answer.contains(QStringLiteral("error"))) co_return QVariantMap();
    co_return answer;
}

// Until discovery proper is wired in: the saved, then the built-in hosts in
// turn; the first that answers with "mark" is chosen.
QCoro::Task<> discover(DiscoverHostsOptions options) {
    auto &hosts = HostState::instance();
    QStringList candidates = hosts.candidateHosts();
    // Built-in hosts go behind the saved ones, and a host already in the list is not asked twice.
    for (const QString &h : DeploymentSettings::instance().value(QStringLiteral("builtin_hosts")).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!candidates.contains(h.trimmed())) candidates << h.trimmed();
    QVariantList failures;
    for (const QString &host : candidates) {
        const QVariantMap answer = co_await StartupDeps::instance().probeHost(host);
        if (answer.contains(QStringLiteral("mark"))) {
            // Host and flag are set before the callback runs, so onChosen already sees the new
            // state.
            hosts.setApiHost(host);
            hosts.setHostChosen(true);
            if (options.onChosen) options.onChosen();
            co_return;
        }
        failures << QVariantMap{{QStringLiteral("host"), host}, {QStringLiteral("reason"), QStringLiteral("no answer")}};
    }
    // With no candidates at all the list would be empty, and failureDialog() shows nothing for an
    // empty list. This entry makes sure the failure is still reported.
    if (failures.isEmpty()) failures << QVariantMap{{QStringLiteral("host"), QString()}, {QStringLiteral("reason"), QStringLiteral("no hosts")}};
    if (options.onFailure) options.onFailure(failures);
}

QCoro::Task<> failureDialog(QVariantList failures) {
    if (failures.isEmpty()) co_return;
    AppDialog d;
    d.title = navTranslate(QStringLiteral("host_failure_title"));
    d.message = navTranslate(QStringLiteral("host_failure_msg"));
    co_await DialogService::instance().show(d);
}

// Tries the current source with "_en", then without a language, then the same two forms for
// marvet. With source "x", "{{source}}/a{{lang}}.png" is looked up as x/a_en.png, x/a.png,
// marvet/a_en.png and marvet/a.png. The first existing file wins; if there is none the result is
// empty.
QString brandAsset(QString path) {
    const QString source = AppContext::instance().clipboardSource();
    const QString lang = QStringLiteral("_en");
    QStringList tries;
    for (const QString &s : {source, QStringLiteral("marvet")}) {
        QString p = path;
        p.replace(QStringLiteral("{{source}}"), s);
        // replace() changes the string in place, so each form works on its own copy of p.
        tries << QString(p).replace(QStringLiteral("{{lang}}"), lang) << QString(p).replace(QStringLiteral("{{lang}}"), QString());
    }
    for (const QString &t : tries)
        if (QFile::exists(QStringLiteral(":/") + t)) return QStringLiteral("qrc:/") + t;
    return {};
}

// A hook that is not assigned here would keep its replacement after reset(), so new hooks need a
// default in this list.
void installDefaults(StartupDeps &d) {
    d.discoverHosts = &discover;
    d.probeHost = &probe;
    d.refreshTranslations = []() -> QCoro::Task<> { co_return; };
    d.showHostFailureDialog = &failureDialog;
    d.fetchNodeList = [](bool) {};
    d.showAdOverlay = [](QString) {};
    d.adsFetchReported = []() -> std::optional<bool> { return std::nullopt; };
    d.notificationsEnabled = []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; };
    d.prunePendingTransactions = [](QJsonValue) -> QCoro::Task<> { co_return; };
    d.migratePreference = [](QString) {};
    d.loadBrandAsset = &brandAsset;
    d.documentsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
}

} // namespace

StartupDeps &StartupDeps::instance() {
    // Filling the table inside the initialiser means that no caller can see it half filled, even
    // when the first calls come from two threads.
    static StartupDeps deps = [] {
        StartupDeps d;
        installDefaults(d);
        return d;
    }();
    return deps;
}

void StartupDeps::reset() { installDefaults(instance()); }

} // namespace vesk
