#include "app/shell/startuppage.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/noticehtml.h"
#include "app/ui/privacypolicydialog.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/shell/approot.h"
#include "app/foundation/detach.h"
#include "app/content/localnotifications.h"
#include "app/foundation/logsink.h"
#include "app/shell/minimalstart.h"
#include "app/shell/navdeps.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/shell.h"
#include "app/shell/startup.h"
#include "app/shell/startupdeps.h"
#include "app/shell/traymenu.h"
#include "app/ui/urlopener.h"
#include "app/store/accesslistcontroller.h"
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"
#include <QJsonObject>
#endif

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QtQml>

#include <cmath>

namespace vesk {

namespace {

QPointer<StartupPageState> &currentState() {
    static QPointer<StartupPageState> state;
    return state;
}

std::shared_ptr<Preferences> prefs() { return ServiceRegistry::instance().get<Preferences>(); }

AccountController *accountHolder() { return AppRoot::instance()->account(); }

Instant nowInstant() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }

// The account holder answers the questions navigation asks about the user.
void connectAccountToNavigation() {
    auto &deps = NavDeps::instance();
    deps.isSignedIn = [] {
        auto *a = accountHolder();
        return a && a->isSignedIn();
    };
    deps.userType = []() -> std::optional<QString> {
        auto *a = accountHolder();
        if (!a) return std::nullopt;
        return a->userType();
    };
    deps.signOut = [] {
        if (auto *a = accountHolder()) detach(a->signOut());
    };
    deps.isHtml = [](const QString &text) { return isHtml(text); };
    discoveryEnvironment().userToken = [] {
        auto *a = accountHolder();
        return a && a->isSignedIn() && AppRouter::root() ? a->current()->token : QString();
    };
}

#ifdef VESK_AUTOMATION
void registerStartupAutomation() {
    auto &a = Automation::instance();
    a.registerCommand("startup", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        StartupPageState *s = StartupPageState::current();
        if (!s) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true},
                              {"progressStep", s->progressStep()},
                              {"percent", s->percent()},
                              {"errorText", s->errorText()},
                              {"failed", s->failed()}};
    });
    // A tap outside (or escape) on the topmost dialog, as the user would try it.
    a.registerCommand("dismissDialog", [](const QJsonObject &req) -> QCoro::Task<QJsonValue> {
        const QList<int> ids = DialogService::instance().openIds();
        if (ids.isEmpty()) throw std::runtime_error("no dialog is open");
        DialogService::instance().dismissRequested(ids.last(), req.value("escape").toBool());
        co_return DialogService::instance().isOpen(ids.last());
    });
    a.registerCommand("account", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        auto *acc = accountHolder();
        if (!acc) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true}, {"signedIn", acc->isSignedIn()}, {"userType", acc->userType()},
                              {"hasUser", acc->current().has_value()}, {"dataLeft", acc->formatDataLeft()}};
    });
}
#endif

void registerStartupTypes() { qmlRegisterType<StartupPageState>("Vesk.Startup", 1, 0, "StartupPageState"); }

} // namespace

std::optional<QString> legacyFileName(const QString &app) {
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\z"));
    if (!word.match(app).hasMatch()) return std::nullopt;
    return app + QStringLiteral(".json");
}

StartupPageState *StartupPageState::current() { return currentState(); }

StartupPageState::StartupPageState(QObject *parent) : QObject(parent) {
    currentState() = this;
    logMessage(QStringLiteral("App Init"));
    static bool wired = false;
    if (!wired) {
        wired = true;
        connectAccountToNavigation();
#ifdef VESK_AUTOMATION
        registerStartupAutomation();
#endif
    }
    auto &deps = StartupDeps::instance();
    detach([](QPointer<StartupPageState> self) -> QCoro::Task<> {
        const QString logo = co_await StartupDeps::instance().loadBrandAsset(
            QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png"));
        if (!self) co_return;
        self->m_logo = logo;
        emit self->changed();
    }(this));
    // Warms the asset cache for the screens that show the brand icon.
    detach([]() -> QCoro::Task<> {
        co_await StartupDeps::instance().loadBrandAsset(QStringLiteral("assets/images/alias/{{source}}/icon.png"));
    }());
    Q_UNUSED(deps);
}

StartupPageState::~StartupPageState() = default;

QString StartupPageState::percent() const { return QString::number(qRound(fraction() * 100)) + QLatin1Char('%'); }

void StartupPageState::firstFrame() {
    if (m_started) return;
    m_started = true;
    detach(beginStartupFlow());
}

void StartupPageState::retry() {
    if (!m_errorText) return;
    m_errorText.reset();
    m_progressStep = 0;
    m_dataLoadStarted = false;
    emit changed();
    detach(beginStartupFlow());
}

void StartupPageState::quit() { detach(quitApplication()); }

void StartupPageState::unmount() { m_mounted = false; }

void StartupPageState::advanceStartupProgress() {
    if (!m_mounted) return;
    ++m_progressStep;
    emit changed();
}

void StartupPageState::setErrorText(const QString &text) {
    if (!m_mounted) return;
    m_errorText = text;
    emit changed();
}

QCoro::Task<> StartupPageState::waitHostLists() {
    QPointer<StartupPageState> self(this);
    if (!m_hostListsLoaded) co_await qCoro(this, &StartupPageState::hostListsLoaded);
}

QCoro::Task<> StartupPageState::beginStartupFlow() {
    QPointer<StartupPageState> self(this);
    try {
        auto p = prefs();
        if (p) p->setValue(QStringLiteral("appLaunchTime"), formatUtcDateTime(nowInstant()));
        AccountController *account = accountHolder();
        if (!account) throw std::runtime_error("no account holder");

        m_hostListsLoaded = false;
        detach([](QPointer<StartupPageState> self) -> QCoro::Task<> {
            try {
                co_await HostState::instance().loadSavedHostLists();
            } catch (...) {
                logMessage(QStringLiteral("Saved host lists could not be read"));
            }
            if (self) {
                self->m_hostListsLoaded = true;
                emit self->hostListsLoaded();
            }
        }(self));
        detach([](QPointer<StartupPageState> self) -> QCoro::Task<> {
            const auto stored = co_await readSecureJson(QStringLiteral("serverConfig"));
            if (!self) co_return;
            co_await self->waitHostLists();
            if (stored && stored->isObject()) co_await applyRemoteConfig(stored->toObject().toVariantMap());
        }(self));

        co_await account->ready();
        if (!self) co_return;
        if (account->planTimeLeft() < std::chrono::seconds(1) || account->formatDataLeft() == QLatin1String("0 B"))
            detach(AccountHooks::instance().stopTunnel());
        logMessage(QStringLiteral("Check user status"));
        advanceStartupProgress();

        installExtraRootCertificate();
        logMessage(QStringLiteral("Legacy device ssl support"));
        advanceStartupProgress();

        const QString saved = p ? p->value(QStringLiteral("host")).toString() : QString();
        co_await waitHostLists();
        if (!self) co_return;
        auto &hosts = HostState::instance();
        if (!saved.isEmpty()) {
            if (account->isAdmin() || account->retainedRoles().contains(QStringLiteral("admin"))) {
                hosts.updateTestHubProperty(saved);
                emit changed();
                const QVariantMap answer = co_await StartupDeps::instance().probeHost(saved);
                if (!self) co_return;
                if (answer.contains(QStringLiteral("mark"))) {
                    hosts.setApiHost(saved);
                    hosts.setHostChosen(true);
                    hosts.updateTestHubProperty();
                    detach(loadInitialData());
                    DiscoverHostsOptions keep;
                    keep.keepSavedList = true;
                    keep.onChosen = [saved] {
                        HostState::instance().setApiHost(saved);
                        HostState::instance().updateTestHubProperty();
                    };
                    detach(StartupDeps::instance().discoverHosts(keep));
                }
            } else {
                if (p) {
                    p->remove(QStringLiteral("host"));
                    p->remove(QStringLiteral("app"));
                }
                if (AppContext::instance().app() != QLatin1String("vesk")) AppContext::instance().setApp(QStringLiteral("vesk"));
            }
        }
        logMessage(QStringLiteral("Saved host checked"));

        if (!hosts.hostChosen()) {
            DiscoverHostsOptions options;
            options.onChosen = [self] {
                if (self && self->m_mounted) detach(self->loadInitialData());
            };
            options.onFailure = [self](const QVariantList &failures) {
                if (self && self->m_mounted) detach(self->loadInitialData(failures));
            };
            detach(StartupDeps::instance().discoverHosts(options));
        }
    } catch (const std::exception &e) {
        // Start-up must not stall silently on its first screen.
        const QString reason = QString::fromUtf8(e.what());
        reportAsyncError(reason);
        if (self) setErrorText(reason);
    }
}

QCoro::Task<> StartupPageState::loadInitialData(std::optional<QVariantList> failures) {
    // Discovery may report both a chosen host and failures; the data load
    // and what follows run once.
    if (m_dataLoadStarted) co_return;
    m_dataLoadStarted = true;
    QPointer<StartupPageState> self(this);
    logMessage(QStringLiteral("Load init data from ") + HostState::instance().apiHost());
    advanceStartupProgress();
    try {
        AccountController *account = accountHolder();
        AccessListController *orders = AppRoot::instance()->accesses();
        auto tunnel = ServiceRegistry::instance().get<TunnelService>();
        if (!account || !orders || !tunnel) throw std::runtime_error("shared holders missing");
        auto &deps = StartupDeps::instance();

        QCoro::Task<> config = [](QPointer<StartupPageState>) -> QCoro::Task<> {
            co_await refreshRemoteConfig();
            detach(showLaunchAd());
        }(self);
        QCoro::Task<> translations = deps.refreshTranslations();

        std::optional<User> kept = account->current();
        logMessage(QStringLiteral("Check if user really login"));
        if (account->isSignedIn()) {
            StatusPollOptions poll;
            poll.useMessage = false;
            poll.onError = [&kept, account](std::exception_ptr error) {
                try {
                    if (!HostState::instance().hostChosen()) return;
                    // Only the server's own word ends the session; a request
                    // that failed on its way says nothing about the account.
                    const QString message = errorMessageOf(error).value_or(QString());
                    if (!endsSession(message)) return;
                    kept.reset();
                    detach(account->signOut({}, true));
                    logMessage(QStringLiteral("User failed to get user status, user is not logged in"));
                } catch (...) {
                }
            };
            co_await account->refreshUserStatus(poll);
            if (!self) co_return;
            logMessage(QStringLiteral("Get user status completed"));
        }
        advanceStartupProgress();

        account->registerDeviceQuietly();
        if (account->planTimeLeft() < std::chrono::seconds(1)) account->setNodeAutoSelectDone(false);
        deps.fetchNodeList(account->planTimeLeft() >= std::chrono::seconds(1));

        std::optional<QCoro::Task<>> accesses;
        if (account->isSignedIn() && kept) accesses.emplace(orders->loadAccesses(kept->token));
        else detach(AccountHooks::instance().stopTunnel());

        logMessage(QStringLiteral("Waiting all requests to host to be completed"));
        co_await std::move(config);
        co_await std::move(translations);
        if (accesses) co_await std::move(*accesses);
        if (!self) co_return;
        logMessage(QStringLiteral("All requests to host is completed"));
        advanceStartupProgress();

        auto p = prefs();
        const std::optional<QString> routing = RemoteConfig::instance().value(QStringLiteral("default_routing_mode"));
        if (p && !p->contains(QStringLiteral("globalMode")) && routing) {
            tunnel->setGlobalMode(routing->toLower() != QLatin1String("split"));
            co_await tunnel->sendForceRouting();
        } else if (tunnel->coreLibraryPresent() && !tunnel->currentGlobalMode()) {
            tunnel->setGlobalMode(true);
            co_await tunnel->sendForceRouting();
        }
        if (!self) co_return;
        logMessage(QStringLiteral("Set tunnel global mode state"));
        advanceStartupProgress();
        detach(finishStartupFlow(failures.value_or(QVariantList())));
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        logMessage(QStringLiteral("Initial load failed: ") + text);
        if (self) setErrorText(text);
    }
}

QCoro::Task<> StartupPageState::finishStartupFlow(QVariantList failures) {
    if (m_finished) co_return;
    QPointer<StartupPageState> self(this);
    logMessage(QStringLiteral("Check if agreed privacy policy"));
    if (!loadPrivacyPolicyAgreed()) {
        detach(privacyConsent(failures));
        co_return;
    }
    m_finished = true;
    logMessage(QStringLiteral("Go to next screen"));
    co_await checkNotificationPermission(this);
    if (self && self->m_mounted) {
        try {
            co_await StartupDeps::instance().showHostFailureDialog(failures);
        } catch (...) {
        }
    }
    logMessage(QStringLiteral("Go to home screen"));
    // The pending link (or home) with the initialised mark; the initialised
    // signal completes after it. The page goes away here.
    MinimalStart &start = MinimalStart::instance();
    start.start();
    if (!start.finished()) co_await qCoro(&start, &MinimalStart::finishedChanged);

    // Clean-up; nothing below touches the page.
    detach([]() -> QCoro::Task<> {
        try {
            const std::optional<QString> name = legacyFileName(AppContext::instance().app());
            if (!name) co_return;
            QString folder = appSupportPath();
            if (folder.isEmpty()) folder = StartupDeps::instance().documentsFolder();
            if (!folder.isEmpty()) co_await deleteFileWithRetries(folder + QLatin1Char('/') + *name);
        } catch (...) {
        }
    }());
    detach([]() -> QCoro::Task<> {
        try {
            const auto pending = co_await readSecureJson(QStringLiteral("pendingTransactions"));
            co_await StartupDeps::instance().prunePendingTransactions(pending.value_or(QJsonValue()));
        } catch (...) {
        }
    }());
    try {
        for (const QString &key : QSettings().allKeys()) co_await StartupDeps::instance().migratePreference(key);
    } catch (...) {
    }
}

QCoro::Task<> StartupPageState::privacyConsent(QVariantList failures) {
    if (m_consentOpen) co_return;
    m_consentOpen = true;
    QPointer<StartupPageState> self(this);
    QVariant result;
    try {
        logMessage(QStringLiteral("Display privacy policy"));
        result = co_await DialogService::instance().show(buildPrivacyPolicyDialog(false));
        if (result.typeId() == QMetaType::Bool && result.toBool()) {
            StartupDeps::instance().showAdOverlay(QStringLiteral("launch"));
            if (auto p = prefs()) p->setValue(QStringLiteral("privacyPolicyAgreed"), true);
            auto tunnel = ServiceRegistry::instance().get<TunnelService>();
            auto access = [](std::shared_ptr<TunnelService> tunnel) -> QCoro::Task<> {
                if (tunnel && !tunnel->coreLibraryPresent()) co_await tunnel->requestHelperAccess();
            }(tunnel);
            auto notifications = initLocalNotifications(true);
            co_await std::move(access);
            co_await std::move(notifications);
        }
    } catch (...) {
    }
    if (!self) co_return;
    m_consentOpen = false;
    detach(finishStartupFlow(failures));
}

QCoro::Task<> checkNotificationPermission(StartupPageState *rawState) {
    QPointer<StartupPageState> state(rawState);
    try {
        const std::optional<bool> enabled = co_await StartupDeps::instance().notificationsEnabled();
        if (!enabled || *enabled || !state || !state->mounted()) co_return;
        AppDialog d;
        d.title = navTranslate(QStringLiteral("notification_permission_dialog_title"));
        d.message = navTranslate(QStringLiteral("notification_permission_dialog_text"));
        d.dismissText = navTranslate(QStringLiteral("cancel"));
        d.extraButton = DialogButton{navTranslate(QStringLiteral("ios_settings")), QStringLiteral("settings")};
        const QVariant result = co_await DialogService::instance().show(d);
        if (result.toString() == QLatin1String("settings")) {
            OpenUrlOptions options;
            options.raw = true;
            co_await openUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.notifications"), options);
        }
    } catch (...) {
    }
}

QCoro::Task<> showLaunchAd() {
    try {
        if (!loadPrivacyPolicyAgreed()) co_return;
        for (int i = 0; i < 120; ++i) {
            const std::optional<bool> reported = StartupDeps::instance().adsFetchReported();
            if (reported && *reported) break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        }
        StartupDeps::instance().showAdOverlay(QStringLiteral("launch"));
    } catch (...) {
    }
}

QCoro::Task<> deleteFileWithRetries(QString file, int retries) {
    for (;;) {
        if (!QFile::exists(file) || QFile::remove(file)) co_return;
        if (retries <= 0) co_return;
        --retries;
        co_await QCoro::sleepFor(std::chrono::seconds(1));
    }
}

} // namespace vesk

static void vesk_registerStartupTypes() { vesk::registerStartupTypes(); }
Q_COREAPP_STARTUP_FUNCTION(vesk_registerStartupTypes)
