// Host re-check: discovery on demand, the reload after a new host, and the
// host failure dialog.
#include "app/backend/hostrecheck.h"

#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/backend/translationsfetch.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/foundation/appcontext.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/shell/navdeps.h"
#include "app/shell/openroute.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securestoragefactory.h"
#include "app/foundation/serviceregistry.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

namespace vesk {

namespace {

const QString kDefaultApp = QStringLiteral("vesk");

HostRecheckHooks defaults() {
    HostRecheckHooks h;
    h.navigator = [] { return AppRouter::root(); };
    h.repairNetwork = [](AppRouter *) -> QCoro::Task<> { co_return; };
    h.stopTunnel = [] {
        if (auto tunnel = ServiceRegistry::instance().get<TunnelService>()) detach(stopTunnel(*tunnel));
    };
    h.replaceSecureStorage = [] {
        auto &registry = ServiceRegistry::instance();
        registry.setAllowReassignment(true);
        registry.registerInstance<SecureStorage>(QStringLiteral("SecureStorage"), createSecureStorage());
    };
    h.refreshTranslations = []() -> QCoro::Task<> {
        if (LocalisationController *l10n = findLocalisation()) co_await refreshTranslations(*l10n);
    };
    h.loadCachedUserStatus = []() -> QCoro::Task<> { co_return; };
    h.isSignedIn = [] { return false; };
    h.refreshUserStatus = [](std::function<void()>) -> QCoro::Task<> { co_return; };
    h.signOutKeepingDevice = [] {};
    h.planTimeLeftSeconds = [] { return 0.0; };
    h.rearmNodeReselection = [] {};
    h.fetchNodeList = [](bool) {};
    h.loadAccesses = []() -> QCoro::Task<> { co_return; };
    h.showPrivacyPolicy = []() -> QCoro::Task<bool> {
        ConfirmDialog d;
        d.title = navTranslate(QStringLiteral("privacy_policy_title"));
        d.content = {navTranslate(QStringLiteral("privacy_policy_contents"))};
        const QVariant result = co_await DialogService::instance().show(d);
        co_return result.typeId() == QMetaType::Bool && result.toBool();
    };
    return h;
}

// One re-check: its options, context, loading dialog and what became of it.
struct RecheckRun {
    RecheckOptions options;
    QPointer<AppRouter> context;
    std::optional<DialogHandle> loading;
    bool failureHandled = false;
    int reloads = 0;

    QString word() const { return options.serviceReset ? QStringLiteral("brain_reset") : QStringLiteral("host_get"); }
    void closeLoading() {
        if (loading) loading->close();
        loading.reset();
    }
};

std::shared_ptr<Preferences> prefs() { return ServiceRegistry::instance().get<Preferences>(); }

bool mounted(AppRouter *context) { return context && context->isMounted(); }

QCoro::Task<> reloadAfterHostChange(std::shared_ptr<RecheckRun> run) {
    auto &hooks = hostRecheckHooks();
    auto &hs = HostState::instance();
    const bool silent = run->options.silent;
    try {
        if (auto p = prefs()) p->remove(QStringLiteral("host"));
        bool wordChanged = false;
        if (run->options.serviceReset) {
            if (AppContext::instance().app() != kDefaultApp) {
                AppContext::instance().setApp(kDefaultApp);
                wordChanged = true;
            }
            hooks.stopTunnel();
        }
        if (auto api = ServiceRegistry::instance().get<ApiClient>()) api->clearFetchState();
        co_await refreshRemoteConfig();
        if (wordChanged) {
            hooks.replaceSecureStorage();
            if (auto p = prefs()) p->remove(QStringLiteral("app"));
        }
        QCoro::Task<> reload = reloadForNewHost(run->options.serviceReset);
        co_await std::move(reload);

        AppRouter *context = hooks.navigator();
        if (mounted(context) && run->options.serviceReset) co_await openRoute(QStringLiteral("home"), context);
        // Through its own handle in either mode: routing home does not close a dialog.
        if (!silent) run->closeLoading();

        const bool agreed = prefs() ? prefs()->value(QStringLiteral("privacyPolicyAgreed"), false).toBool() : false;
        if (!silent || !agreed) {
            for (int step = 0; step < 60; ++step) {
                co_await QCoro::sleepFor(hooks.contextPollStep);
                if (hooks.navigator()) break;
            }
            if (!silent && hooks.navigator()) DialogService::instance().open(buildOperationSucceededDialog(run->word()));
            if (!agreed) {
                co_await QCoro::sleepFor(hooks.privacyDelay);
                if (mounted(hooks.navigator()) && co_await hooks.showPrivacyPolicy())
                    if (auto p = prefs()) p->setValue(QStringLiteral("privacyPolicyAgreed"), true);
            }
        }
        hs.setDiscoveryRunning(false);
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Reload after host change failed: ") + QString::fromUtf8(e.what()));
        hs.setDiscoveryRunning(false);
        if (!silent) {
            run->closeLoading();
            if (mounted(run->context) && (run->options.serviceReset || !hs.hostChosen()))
                DialogService::instance().open(buildOperationFailedDialog(run->word()));
        }
    }
}

bool isClientError(const QVariantMap &record) {
    const QVariant raw = record.value(QStringLiteral("error")).toMap().value(QStringLiteral("raw"));
    return raw.typeId() == qMetaTypeId<ApiTransportError>() && raw.value<ApiTransportError>().type == QLatin1String("ClientException");
}

} // namespace

HostRecheckHooks &hostRecheckHooks() {
    static HostRecheckHooks hooks = defaults();
    return hooks;
}

void resetHostRecheckHooks() { hostRecheckHooks() = defaults(); }

QCoro::Task<> reloadForNewHost(bool clearModeTips) {
    auto &hooks = hostRecheckHooks();
    QCoro::Task<> translations = hooks.refreshTranslations();
    co_await hooks.loadCachedUserStatus();
    const bool signedIn = hooks.isSignedIn();
    if (signedIn) {
        co_await hooks.refreshUserStatus([] {
            if (HostState::instance().hostChosen()) hostRecheckHooks().signOutKeepingDevice();
        });
    }
    const double timeLeft = hooks.planTimeLeftSeconds();
    if (timeLeft < 1) hooks.rearmNodeReselection();
    hooks.fetchNodeList(timeLeft > 0);
    std::optional<QCoro::Task<>> accesses;
    if (signedIn) accesses.emplace(hooks.loadAccesses());
    if (clearModeTips) {
        if (auto p = ServiceRegistry::instance().get<Preferences>()) {
            p->remove(QStringLiteral("hideRouteModeTip"));
            p->remove(QStringLiteral("hideDNSModeTip"));
        }
    }
    co_await std::move(translations);
    if (accesses) co_await std::move(*accesses);
}

QCoro::Task<> recheckHosts(RecheckOptions options) {
    auto &hs = HostState::instance();
    if (hs.discoveryRunning()) co_return;
    AppRouter *context = hostRecheckHooks().navigator();
    if (!context) co_return;
    hs.setDiscoveryRunning(true);
    auto run = std::make_shared<RecheckRun>();
    run->options = options;
    run->context = context;
    if (!options.silent) run->loading = showLoadingDialog();
    hs.setHostChosen(false);

    DiscoverOptions discover;
    discover.onChosen = [run] {
        ++run->reloads;
        detach(reloadAfterHostChange(run));
    };
    discover.onFailure = [run](const QList<QVariantMap> &failures) {
        run->failureHandled = true;
        HostState::instance().setDiscoveryRunning(false);
        if (run->options.silent) return;
        run->closeLoading();
        detach(showHostFailureDialog(run->context, failures));
    };
    try {
        co_await discoverHosts(std::move(discover));
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Host re-check failed: ") + QString::fromUtf8(e.what()));
    }
    // A run can end with neither callback (a host settled by an overlapping
    // run, or a failure inside discovery): the re-check must not stay running
    // nor leave its loading dialog up.
    if (run->reloads == 0 && !run->failureHandled) {
        hs.setDiscoveryRunning(false);
        run->closeLoading();
    }
}

QCoro::Task<> showHostFailureDialog(AppRouter *context, QList<QVariantMap> failures) {
    if (failures.isEmpty()) co_return;
    QPointer<AppRouter> guarded(context);
    bool clientError = false;
    AppDialog d;
    for (const QVariantMap &record : failures) {
        const QVariant message = record.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
        d.messages << (message.typeId() == QMetaType::QString ? message.toString() : QString());
        clientError = clientError || isClientError(record);
    }
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = navTranslate(QStringLiteral("host_get_failed_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    if (clientError) {
        d.showCloseIcon = true;
        d.dismissText = navTranslate(QStringLiteral("repair_network"));
    } else {
        d.dismissText = navTranslateFirst({QStringLiteral("retry_hosts_check"), QStringLiteral("popup_dismiss")});
    }
    const QVariant result = co_await DialogService::instance().show(d);
    if (result.typeId() != QMetaType::Bool || !result.toBool() || !clientError || !mounted(guarded)) co_return;
    co_await hostRecheckHooks().repairNetwork(guarded);
    detach(recheckHosts());
}

} // namespace vesk
