/*
 * Supplies the start screen with a table of replaceable functions that lead to host discovery,
 * dialogs, brand assets and preferences. The first call of instance() fills one shared table with
 * these defaults, and callers may then overwrite single entries. The adapters translate between
 * the table's plain Qt types and the services' own option and failure types.
 */
#include "app/shell/startupdeps.h"

#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/preferencemigration.h"
#include "app/foundation/preferences.h"
#include "app/ui/dialogservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/deploymentsettings.h"
#include "app/shell/navdeps.h"
#include "app/foundation/serviceregistry.h"

#include <QFile>
#include <QStandardPaths>

namespace vesk {

namespace {

QCoro::Task<QVariantMap> probe(QString host) {
    QVariantMap answer;
    // The callback writes into this coroutine's own frame, which lasts until the await ends; if it
    // is not called, the map stays empty.
    co_await probeHost(host, [&answer](const QVariantMap &a) { answer = a; });
    co_return answer;
}

QCoro::Task<> discover(DiscoverHostsOptions options) {
    DiscoverOptions o;
    o.keepSavedList = options.keepSavedList;
    o.onChosen = options.onChosen;
    // Without a handler from the caller, onFailure stays unset rather than wrapping an empty
    // function, whose call would throw.
    if (options.onFailure)
        o.onFailure = [onFailure = options.onFailure](const QList<QVariantMap> &failures) {
            QVariantList list;
            for (const QVariantMap &f : failures) list << f;
            onFailure(list);
        };
    co_await discoverHosts(o);
}

QCoro::Task<> failureDialog(QVariantList failures) {
    if (failures.isEmpty()) co_return;
    AppDialog d;
    d.title = navTranslate(QStringLiteral("host_failure_title"));
    d.message = navTranslate(QStringLiteral("host_failure_msg"));
    co_await DialogService::instance().show(d);
}

QCoro::Task<QString> brandAsset(QString path) {
    const QString found = co_await loadBrandAsset(path);
    // An empty result or one with a scheme passes unchanged, while "assets/a.png" becomes
    // "qrc:/assets/a.png".
    if (found.isEmpty() || found.contains(QLatin1Char(':'))) co_return found;
    co_return QStringLiteral("qrc:/") + found;
}

void installDefaults(StartupDeps &d) {
    d.discoverHosts = &discover;
    d.probeHost = &probe;
    d.refreshTranslations = []() -> QCoro::Task<> { co_return; };
    d.showHostFailureDialog = &failureDialog;
    d.fetchNodeList = [](bool) {};
    d.showAdOverlay = [](QString) {};
    d.adsFetchReported = []() -> std::optional<bool> { return std::nullopt; };
    d.notificationsEnabled = []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; };
    d.prunePendingTransactions = [](QJsonValue pending) -> QCoro::Task<> {
        // An undefined value means that no list was given; a JSON null is still passed on as a
        // value.
        co_await prunePendingTransactions(pending.isUndefined() ? std::nullopt : std::optional<QJsonValue>(pending));
    };
    d.migratePreference = [](QString key) -> QCoro::Task<> {
        if (auto prefs = ServiceRegistry::instance().get<Preferences>()) co_await PreferenceMigration(*prefs, key);
    };
    d.loadBrandAsset = &brandAsset;
    d.documentsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); };
}

} // namespace

StartupDeps &StartupDeps::instance() {
    static StartupDeps deps = [] {
        StartupDeps d;
        installDefaults(d);
        return d;
    }();
    return deps;
}

// Assigns into the existing table, so references from instance() stay valid, but installed entries
// are replaced.
void StartupDeps::reset() { installDefaults(instance()); }

} // namespace vesk
