/*
 * Takes the start screen from its first drawn frame to the home screen. firstFrame() starts
 * beginStartupFlow(), which settles a backend host and hands over to loadInitialData(); that one
 * gathers account, config and node data and then starts finishStartupFlow(), which detours through
 * privacyConsent() until the policy is agreed. The steps are coroutines that the page may not
 * outlive, so they check a QPointer after waiting, and work that must go on without the page runs
 * in the task scope of MinimalStart. An exception in the first two steps becomes an error text,
 * from which retry() begins again.
 */
#include "app/shell/startuppage.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/backend/translationsfetch.h"
#include "app/connection/nodecontroller.h"
#include "app/content/adoverlay.h"
#include "app/content/advertisements.h"
#include "app/content/localnotifications.h"
#include "app/foundation/apitext.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferencemigration.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/signalwait.h"
#include "app/shell/minimalstart.h"
#include "app/shell/startuptrust.h"
#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#include "app/store/accesslistcontroller.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/privacypolicydialog.h"
#include "app/ui/urlopener.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace vesk {

namespace {

// The brand asset as a view address.
QString brandSource(const QString &found) {
    // An empty result and an address with a scheme pass unchanged; "assets/logo.png" becomes
    // "qrc:/assets/logo.png".
    if (found.isEmpty() || found.contains(QLatin1Char(':'))) return found;
    return QStringLiteral("qrc:/") + found;
}

} // namespace

// The result is joined to a folder and the file deleted, so only 1 to 64 ASCII letters, digits,
// "_" and "-" are accepted: "vesk" gives "vesk.json", "../x" gives none. The pattern ends in \z
// because "$" would also match before a trailing line break.
std::optional<QString> legacyFileName(const QString &app) {
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\z"));
    if (!word.match(app).hasMatch()) return std::nullopt;
    return app + QStringLiteral(".json");
}

StartupPageState::StartupPageState(StartupPageDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_tasks(m_deps.errors) {
    logMessage(QStringLiteral("App Init"));
    // The lambda captures nothing and takes its objects as parameters: a coroutine copies its
    // parameters into its frame, while captures would go with the temporary lambda at the first
    // suspension. The other inline tasks here follow the same rule.
    m_tasks.start([](QPointer<StartupPageState> self, BrandAssets *brand) -> QCoro::Task<> {
        VESK_AWAIT_AS(const QString logo, brand->load(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png")));
        if (!self) co_return;
        self->m_logo = brandSource(logo);
        emit self->changed();
    }(this, &m_deps.brand));
    // Warms the asset cache for the screens that show the brand icon.
    m_tasks.start([](BrandAssets *brand) -> QCoro::Task<> {
        VESK_AWAIT(brand->load(QStringLiteral("assets/images/alias/{{source}}/icon.png")));
    }(&m_deps.brand));
}

StartupPageState::~StartupPageState() = default;

// Rounded to a whole number: a fraction of 0.375 shows as "38%".
QString StartupPageState::percent() const { return QString::number(qRound(fraction() * 100)) + QLatin1Char('%'); }

void StartupPageState::firstFrame() {
    // Only the first call counts; a later start of the flow goes through retry() or not at all.
    if (m_started) return;
    m_started = true;
    // Nothing of the first phase delays the start screen's first frame.
    m_tasks.then(m_deps.window.firstFrameDrawn(), [this] {
        m_tasks.start(beginStartupFlow());
    });
}

void StartupPageState::retry() {
    // Works only while an error is shown. Clearing the error first turns a second click into a
    // no-op, and the step count returns to 0 because the flow counts its steps anew.
    if (!m_errorText) return;
    m_errorText.reset();
    m_progressStep = 0;
    emit changed();
    m_tasks.start(beginStartupFlow());
}

void StartupPageState::quit() { m_deps.tray.quit(); }

// Steps already running go on after this; they merely stop changing the progress and the error
// text.
void StartupPageState::unmount() { m_mounted = false; }

void StartupPageState::stopTunnelOnce() {
    // Two steps may each find that no plan allows a tunnel: the helper is
    // told "off" once per start-up.
    if (m_tunnelStopSent) return;
    // Set before the task starts and left set by retry(), so a repeated flow does not send the
    // stop again.
    m_tunnelStopSent = true;
    m_tasks.start(m_deps.tunnel.stopTunnel());
}

// A run that gets as far as finishStartupFlow() passes here six times: twice in beginStartupFlow()
// and four times in loadInitialData().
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
    // The flag is checked first because the signal is not repeated: waiting after it was emitted
    // would not end.
    if (!m_hostListsLoaded) co_await untilSignal(this, &StartupPageState::hostListsLoaded);
}

QCoro::Task<> StartupPageState::beginStartupFlow() {
    QPointer<StartupPageState> self(this);
    StartupPageDeps &deps = m_deps;
    try {
        deps.prefs.setValue(QStringLiteral("appLaunchTime"), formatUtcDateTime(nowInstant()));
        AccountController *account = &deps.account;

        // Cleared before the load starts, so a retry waits for its own load and a load that
        // finishes at once does not have its flag overwritten.
        m_hostListsLoaded = false;
        m_tasks.start([](QPointer<StartupPageState> self, HostState *hosts) -> QCoro::Task<> {
            try {
                VESK_AWAIT(hosts->loadSavedHostLists());
            } catch (const std::exception &e) {
                logMessage(QStringLiteral("Saved host lists could not be read: ") + QString::fromUtf8(e.what()));
            }
            if (self) {
                // Reached after a failed read too, otherwise the waiters would hang. The flag goes
                // before the signal so that whoever asks from then on does not wait.
                self->m_hostListsLoaded = true;
                emit self->hostListsLoaded();
            }
        }(self, &deps.hosts));
        m_tasks.start([](QPointer<StartupPageState> self, SecureValueStore *secure, RemoteConfig *config) -> QCoro::Task<> {
            // The stored config is read at once but applied only when the host lists are in. A
            // missing value, or one that is not a JSON object, leaves the config as it is.
            VESK_AWAIT_AS(const auto stored, secure->readJson(QStringLiteral("serverConfig")));
            if (!self) co_return;
            VESK_AWAIT(self->waitHostLists());
            if (stored && stored->isObject()) config->apply(stored->toObject().toVariantMap());
        }(self, &deps.secure, &deps.config));

        VESK_AWAIT(account->ready());
        if (!self) co_return;
        // Less than one full second counts as no plan time, here and in loadInitialData(). Either
        // condition is enough: a plan with days left but no data stops the tunnel as well.
        if (account->planTimeLeft() < std::chrono::seconds(1) || !account->hasDataLeft())
            stopTunnelOnce();
        logMessage(QStringLiteral("Check user status"));
        advanceStartupProgress();

        // Installed off the window's thread while start-up goes on; a
        // handshake refused before it is in is tried again under it.
        installStartupTrust(deps.settings, deps.api);
        logMessage(QStringLiteral("Legacy device ssl support"));
        advanceStartupProgress();

        const QString saved = deps.prefs.value(QStringLiteral("host")).toString();
        // Host state is changed and discovery started only after this point, when the saved lists
        // have been read or their read has failed.
        VESK_AWAIT(waitHostLists());
        if (!self) co_return;
        HostState &hosts = deps.hosts;
        if (!saved.isEmpty()) {
            // Only an admin, by current or retained role, may stay on a saved host. For others the
            // saved host and app are dropped and discovery below decides.
            if (account->isAdmin() || account->retainedRoles().contains(QStringLiteral("admin"))) {
                hosts.updateTestHubProperty(saved);
                emit changed();
                QVariantMap answer;
                std::function<void(const QVariantMap &)> onAnswer = [&answer](const QVariantMap &a) { answer = a; };
                VESK_AWAIT(deps.discovery.probeHost(saved, onAnswer));
                if (!self) co_return;
                // An answer without "mark", or none at all, does not settle the saved host; the
                // flow then falls through to the discovery below.
                if (answer.contains(QStringLiteral("mark"))) {
                    hosts.setApiHost(saved);
                    hosts.setHostChosen(true);
                    hosts.updateTestHubProperty();
                    m_tasks.start(loadInitialData());
                    // The lists are refreshed while the saved host stays in use.
                    m_tasks.start([](HostDiscovery *discovery, HostState *state, QString saved) -> QCoro::Task<> {
                        VESK_AWAIT_AS(const DiscoveryOutcome outcome, discovery->discoverHosts(DiscoverOptions{.keepSavedList = true}));
                        if (!outcome.chosen()) co_return;
                        // Put back after a discovery that chose a host, so that its choice does
                        // not replace the saved one. Without a choice there is nothing to restore.
                        state->setApiHost(saved);
                        state->updateTestHubProperty();
                    }(&deps.discovery, &hosts, saved));
                }
            } else {
                deps.prefs.remove(QStringLiteral("host"));
                deps.prefs.remove(QStringLiteral("app"));
                if (deps.context.app() != QLatin1String("vesk")) deps.context.setApp(QStringLiteral("vesk"));
            }
        }
        logMessage(QStringLiteral("Saved host checked"));

        // Skipped once the probe above has accepted the saved host, as loadInitialData() was
        // already started for it.
        if (!hosts.hostChosen()) {
            VESK_AWAIT_AS(const DiscoveryOutcome outcome, deps.discovery.discoverHosts(DiscoverOptions{}));
            if (!self || !self->m_mounted) co_return;
            // A run that ended undecided (another one settled the host
            // meanwhile) loads too: the start screen must not stay up.
            std::optional<QVariantList> failures;
            // The list stays unset unless discovery failed. Loading goes on in both cases, and the
            // failures travel along to finishStartupFlow(), which shows them.
            if (outcome.failed()) {
                failures.emplace();
                for (const QVariantMap &f : outcome.failures) *failures << f;
            }
            m_tasks.start(loadInitialData(failures));
        }
    } catch (const std::exception &e) {
        // Start-up must not stall silently on its first screen.
        const QString reason = QString::fromUtf8(e.what());
        m_deps.errors.report(reason);
        // Setting the text is also what makes retry() possible.
        if (self) setErrorText(reason);
    }
}

QCoro::Task<> StartupPageState::loadInitialData(std::optional<QVariantList> failures) {
    QPointer<StartupPageState> self(this);
    StartupPageDeps &deps = m_deps;
    logMessage(QStringLiteral("Load init data from ") + deps.hosts.apiHost());
    advanceStartupProgress();
    try {
        AccountController *account = &deps.account;
        TunnelService *tunnel = &deps.tunnel;

        // QCoro tasks run from the moment they are created, so the config and the translations are
        // fetched while the account status is being asked for; the awaits further down only
        // collect them.
        QCoro::Task<> config = [](QPointer<StartupPageState> self, RemoteConfig *config) -> QCoro::Task<> {
            VESK_AWAIT(config->refresh());
            // Started in the scope of MinimalStart, because the page may be gone before the ads
            // are known.
            if (self) self->m_deps.start.tasks().start(self->showLaunchAd());
        }(self, &deps.config);
        QCoro::Task<> translations = deps.translations.refresh();

        // A copy of the user taken before the status request. It is emptied when the server ends
        // the session, and its token is used for the accesses below.
        std::optional<User> kept = account->current();
        logMessage(QStringLiteral("Check if user really login"));
        if (account->isSignedIn()) {
            StatusPollOptions poll;
            poll.useMessage = false;
            VESK_AWAIT_AS(const AccountOutcome status, account->refreshUserStatus(poll));
            if (!self) co_return;
            // Only the server's own word ends the session; a request that
            // failed on its way says nothing about the account.
            if (status.failed() && deps.hosts.hostChosen() && endsSession(status.message())) {
                kept.reset();
                m_tasks.start(account->signOut(true));
                logMessage(QStringLiteral("User failed to get user status, user is not logged in"));
            }
            logMessage(QStringLiteral("Get user status completed"));
        }
        advanceStartupProgress();

        account->registerDeviceQuietly();
        if (account->planTimeLeft() < std::chrono::seconds(1)) account->setNodeAutoSelectDone(false);
        m_tasks.start(deps.nodes.fetchNodeList(account->planTimeLeft() >= std::chrono::seconds(1)));

        std::optional<QCoro::Task<>> accesses;
        // Both tests are needed: signOut() was only started, not awaited, so isSignedIn() may
        // still be true for a session that has just ended, while kept is already empty.
        if (account->isSignedIn() && kept) accesses.emplace(deps.orders.loadAccesses(kept->token));
        else stopTunnelOnce();

        logMessage(QStringLiteral("Waiting all requests to host to be completed"));
        // An exception from one of these requests surfaces here and reaches the catch below, which
        // leaves the start screen up with an error text.
        co_await std::move(config);
        co_await std::move(translations);
        if (accesses) co_await std::move(*accesses);
        if (!self) co_return;
        logMessage(QStringLiteral("All requests to host is completed"));
        advanceStartupProgress();

        const std::optional<QString> routing = deps.config.value(QStringLiteral("default_routing_mode"));
        // The config's default counts only while no "globalMode" preference is stored: "Split" in
        // any letter case turns global mode off, any other value turns it on. If that does not
        // apply, global mode is turned on where the core library is present and the mode is off.
        // Each change is followed by sendForceRouting().
        if (!deps.prefs.contains(QStringLiteral("globalMode")) && routing) {
            tunnel->setGlobalMode(routing->toLower() != QLatin1String("split"));
            VESK_AWAIT(tunnel->sendForceRouting());
        } else if (tunnel->coreLibraryPresent() && !tunnel->currentGlobalMode()) {
            tunnel->setGlobalMode(true);
            VESK_AWAIT(tunnel->sendForceRouting());
        }
        if (!self) co_return;
        logMessage(QStringLiteral("Set tunnel global mode state"));
        advanceStartupProgress();
        m_tasks.start(finishStartupFlow(failures.value_or(QVariantList())));
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        logMessage(QStringLiteral("Initial load failed: ") + text);
        if (self) setErrorText(text);
    }
}

QCoro::Task<> StartupPageState::finishStartupFlow(QVariantList failures) {
    // Two runs may get here, but only one may leave the start screen. The flag is set below the
    // policy check, since privacyConsent() starts this method again and must be let through.
    if (m_finished) co_return;
    QPointer<StartupPageState> self(this);
    StartupPageDeps &deps = m_deps;
    logMessage(QStringLiteral("Check if agreed privacy policy"));
    if (!loadPrivacyPolicyAgreed(deps.prefs)) {
        m_tasks.start(privacyConsent(failures));
        co_return;
    }
    m_finished = true;
    logMessage(QStringLiteral("Go to next screen"));
    // No notification permission is asked for: this desktop lets every
    // application post notifications, and has no settings page to send the
    // user to.
    if (self && self->m_mounted) {
        // Turns the list back into the maps that discovery delivered, the form the dialog takes.
        QList<QVariantMap> records;
        for (const QVariant &f : failures) records << f.toMap();
        VESK_AWAIT(deps.recheck.showHostFailureDialog(records));
    }
    logMessage(QStringLiteral("Go to home screen"));
    // The pending link (or home) with the initialised mark; the initialised
    // signal completes after it. The page goes away here.
    MinimalStart *start = &deps.start;
    start->start();
    // start() may finish before it returns, and its signal would then be missed, so finished() is
    // asked first.
    if (!start->finished()) co_await untilSignal(start, &MinimalStart::finishedChanged);
    // The clean-up runs in the scope of the services it uses: the page may
    // be gone by now.
    deps.start.tasks().start(cleanUpAfterStart());
}

QCoro::Task<> StartupPageState::cleanUpAfterStart() {
    // Copies: the page that started this may be gone before it ends.
    Preferences *prefs = &m_deps.prefs;
    SecureValueStore *secure = &m_deps.secure;
    QString folder = m_deps.supportFolder;
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With the folder "/data" and the app "vesk" this removes "/data/vesk.json". An app name that
    // legacyFileName() rejects skips the deletion only; the preferences still move.
    if (const std::optional<QString> name = legacyFileName(m_deps.context.app()); name && !folder.isEmpty()) {
        VESK_AWAIT(deleteFileWithRetries(folder + QLatin1Char('/') + *name));
    }
    // Every old preference moves first, so a "pendingTransactions" preference
    // is in the secure store before the prune reads it.
    VESK_AWAIT(migratePreferencesAndPrune(*prefs, *secure));
}

QCoro::Task<> StartupPageState::privacyConsent(QVariantList failures) {
    // Keeps a second run of finishStartupFlow() from opening another dialog over the first.
    if (m_consentOpen) co_return;
    m_consentOpen = true;
    QPointer<StartupPageState> self(this);
    StartupPageDeps &deps = m_deps;
    logMessage(QStringLiteral("Display privacy policy"));
    VESK_AWAIT_AS(const QVariant result, deps.dialogs.show(buildPrivacyPolicyDialog(deps.l10n, deps.config, false)));
    // Only a plain true counts as consent. After any other result nothing is stored, and
    // finishStartupFlow() is started again to repeat the policy check.
    if (result.typeId() == QMetaType::Bool && result.toBool()) {
        deps.ads.showAdOverlay(QStringLiteral("launch"));
        deps.prefs.setValue(QStringLiteral("privacyPolicyAgreed"), true);
        // The helper access and the notification set-up are both under way before either is
        // awaited, so neither waits for the other to begin.
        auto access = [](TunnelService *tunnel) -> QCoro::Task<> {
            if (!tunnel->coreLibraryPresent()) {
                VESK_AWAIT(tunnel->requestHelperAccess());
            }
        }(&deps.tunnel);
        auto notifications = deps.notifications.initialise(true);
        co_await std::move(access);
        co_await std::move(notifications);
    }
    if (!self) co_return;
    // Cleared before the flow goes on, because finishStartupFlow() may need to open the dialog
    // again.
    m_consentOpen = false;
    m_tasks.start(finishStartupFlow(failures));
}

// Not a coroutine itself: it only creates the task, whose frame refers to the two services and not
// to the page.
QCoro::Task<> StartupPageState::showLaunchAd() {
    // The page is replaced by the home screen long before a slow feed
    // arrives: the wait belongs to the services, not to the page.
    return showLaunchAdOnceKnown(m_deps.prefs, m_deps.ads);
}

QCoro::Task<> showLaunchAdOnceKnown(Preferences &prefs, AdOverlay &ads) {
    // No ad appears before the policy is agreed; on consent, privacyConsent() shows the launch ad
    // itself.
    if (!loadPrivacyPolicyAgreed(prefs)) co_return;
    // Until the ads are known, a minute at the most; the ad is shown also
    // when they never became known.
    VESK_AWAIT(ads.advertisements().whenAdsKnown(kLaunchAdWait));
    ads.showAdOverlay(QStringLiteral("launch"));
}

// A missing file counts as done. The retries come on top of the first attempt: with 2 there are at
// most three attempts, one second apart, and then it gives up without an error. The path is taken
// by value because the coroutine may outlive the caller's string.
QCoro::Task<> deleteFileWithRetries(QString file, int retries) {
    for (;;) {
        if (!QFile::exists(file) || QFile::remove(file)) co_return;
        if (retries <= 0) co_return;
        --retries;
        co_await QCoro::sleepFor(std::chrono::seconds(1));
    }
}

} // namespace vesk
