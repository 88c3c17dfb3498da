// The diagnostics section's state: identity rows, host lists, the needle test
// and the service switch.
#include "app/backend/diagnosticsstate.h"

#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/snackbar.h"
#include "app/ui/theme.h"
#include "app/ui/urlopener.h"
#include "platform/shareservice.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

namespace vesk {

namespace {

// Used when the word field is blank. It is stored by removing the "app" preference, not by writing
// it.
const QString kDefaultApp = QStringLiteral("vesk");

AppDialog errorDialog(const QString &title) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.title = title;
    return d;
}

} // namespace

// The map sorts by key, so deviceRows lists arch first and osRelease last, whatever the order
// here.
QVariantMap diagnosticsDeviceInfo() {
    return QVariantMap{{QStringLiteral("computerName"), QSysInfo::machineHostName()},
                       {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
                       {QStringLiteral("osRelease"), QSysInfo::prettyProductName()},
                       {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}};
}

bool hasInvalidAppWordCharacters(const QString &word) {
    // The end is marked with \z because $ would also match before a final line break. An empty
    // word passes; applyServiceApp replaces it with the default one.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]*\\z"));
    return !allowed.match(word).hasMatch();
}

DiagnosticsState::DiagnosticsState(DiagnosticsDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    m_hostUrl = m_deps.hosts.apiHost();
    m_appWord = m_deps.context.app();
    QPointer<DiagnosticsState> self(this);
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, while captures would be gone with the temporary lambda at the first
    // suspension.
    m_tasks.start([](QPointer<DiagnosticsState> s, TunnelService *tunnel) -> QCoro::Task<> {
        VESK_AWAIT_AS(const std::optional<QString> version, tunnel->getTunnelVersion());
        if (!s) co_return;
        // An invalid value stands for an unknown version, which infoRows shows as "N/A".
        s->m_coreVersion = version ? QVariant(*version) : QVariant();
        s->rebuild();
    }(self, &m_deps.tunnel));
    connect(&m_refresh, &QTimer::timeout, this, &DiagnosticsState::tick);
    m_refresh.start(3000);
}

// An apply may still be running when the section goes. It holds a copy of the alive flag and reads
// it after its awaits, before it shows an error through the section.
DiagnosticsState::~DiagnosticsState() {
    *m_alive = false;
    // Their entries test and copy through this section.
    for (const DialogHandle &result : m_results) result.close();
}

// Status 0 marks a probe still under way. The timer stops at the first tick that finds none, and
// that tick still rebuilds, so the last outcomes reach the screen. testHost starts the timer
// again.
void DiagnosticsState::tick() {
    bool pending = false;
    for (const auto &[host, record] : m_deps.hosts.probeRecords())
        if (record.value(QStringLiteral("status")).toInt() == 0) pending = true;
    if (!pending) m_refresh.stop();
    rebuild();
}

QString DiagnosticsState::text(const QString &key, const std::optional<QString> &fallback, const QVariantMap &params) const {
    return m_deps.l10n.translate(key, params, fallback);
}

// The prefix and value are only the fallback for a missing translation; a translated row gets the
// value through the template parameter called name.
QString DiagnosticsState::row(const QString &key, const QString &prefix, const QString &name, const QString &value) const {
    return text(key, prefix + value, {{name, value}});
}

QStringList DiagnosticsState::infoRows() const {
    const PackageInfo *info = &m_deps.context.package();
    // Also covers the time before the version task started in the constructor has answered.
    const QString core = m_coreVersion.typeId() == QMetaType::QString ? m_coreVersion.toString() : QStringLiteral("N/A");
    return {row(QStringLiteral("app_core"), QStringLiteral("Core ==> "), QStringLiteral("core"), core),
            row(QStringLiteral("app_bundle_id"), QStringLiteral("Bundle ID ==> "), QStringLiteral("bundleID"), info ? info->packageName : QString()),
            row(QStringLiteral("app_build_number"), QStringLiteral("Build Number ==> "), QStringLiteral("buildNumber"), info ? info->buildNumber : QString()),
            row(QStringLiteral("app_channel"), QStringLiteral("Channel ==> "), QStringLiteral("channel"), m_deps.discovery.settings().channel),
            row(QStringLiteral("app_source"), QStringLiteral("Source ==> "), QStringLiteral("source"), m_deps.context.clipboardSource()),
            row(QStringLiteral("app_device"), QStringLiteral("Device ==> "), QStringLiteral("device"), m_deps.context.deviceId())};
}

QStringList DiagnosticsState::clipboardRows() const {
    const QVariantMap data = m_deps.context.clipboardData();
    QStringList out;
    for (auto it = data.cbegin(); it != data.cend(); ++it) out << it.key() + QStringLiteral(" ==> ") + it.value().toString();
    if (out.isEmpty()) out << text(QStringLiteral("clipboard_data_empty"), QStringLiteral("-- No Data --"));
    return out;
}

QStringList DiagnosticsState::deviceRows() const {
    const QVariantMap info = diagnosticsDeviceInfo();
    QStringList out;
    for (auto it = info.cbegin(); it != info.cend(); ++it) out << it.key() + QStringLiteral(" ==> ") + it.value().toString();
    return out;
}

QVariantList DiagnosticsState::probeRows() const {
    QVariantList out;
    for (const auto &[host, record] : m_deps.hosts.probeRecords()) {
        const int status = record.value(QStringLiteral("status")).toInt();
        QString time = record.value(QStringLiteral("start")).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A pending probe shows only its start; a finished one adds its duration, as in " 120ms".
        if (status != 0) time += QStringLiteral(" ") + QString::number(record.value(QStringLiteral("duration")).toLongLong()) + QStringLiteral("ms");
        out << QVariantMap{{QStringLiteral("host"), host}, {QStringLiteral("time"), time}, {QStringLiteral("status"), status}};
    }
    return out;
}

// Builds the lists shown on the screen afresh at each call: first the hosts and needles in use,
// then those that come with the discovery settings.
QVariantList DiagnosticsState::sections() const {
    HostState &hs = m_deps.hosts;
    const DiscoverySettings &env = m_deps.discovery.settings();
    auto entries = [&](const QStringList &texts) {
        QVariantList out;
        for (const QString &t : texts) {
            const auto record = hs.probeRecord(t);
            // An entry is busy for either of two reasons: a needle test started from it, kept in
            // m_testing, or a probe record with status 0. A host test needs no entry in m_testing
            // for that reason.
            const bool testing = m_testing.contains(t) || (record && record->value(QStringLiteral("status")).toInt() == 0);
            out << QVariantMap{{QStringLiteral("text"), t}, {QStringLiteral("testing"), testing}};
        }
        return out;
    };
    auto section = [&](const QString &key, const QString &fallback, const QString &kind, const QStringList &texts) {
        return QVariantMap{{QStringLiteral("title"), text(key, fallback)}, {QStringLiteral("kind"), kind}, {QStringLiteral("entries"), entries(texts)}};
    };
    const DiagnosticsState *self = this;
    Q_UNUSED(self);
    const DiscoveryTables &tables = env.tables;
    QVariantList out;
    out << section(QStringLiteral("domain_list"), QStringLiteral("Domain List"), QStringLiteral("host"), hs.candidateHosts());
    out << section(QStringLiteral("needle_list"), QStringLiteral("Needle List"), QStringLiteral("needle"), hs.needles());
    // The channel's section appears only when the tables have a list for the current channel.
    if (tables.channelHosts.contains(env.channel))
        out << section(QStringLiteral("domain_list_channel_default"), QStringLiteral("Channel Default Domain List"), QStringLiteral("host"),
                       tables.channelHosts.value(env.channel));
    out << section(QStringLiteral("domain_list_default"), QStringLiteral("Default Domain List"), QStringLiteral("host"), tables.builtinHosts);
    out << section(QStringLiteral("needle_list_default"), QStringLiteral("Default Needle List"), QStringLiteral("needle"), tables.fallbackPages);
    return out;
}

// Joins the same two sources that mark entries busy in sections.
QStringList DiagnosticsState::testingHosts() const {
    QStringList out(m_testing.cbegin(), m_testing.cend());
    for (const auto &[host, record] : m_deps.hosts.probeRecords())
        if (record.value(QStringLiteral("status")).toInt() == 0) out << host;
    return out;
}

QString DiagnosticsState::hostHint() const {
    const QStringList hosts = m_deps.hosts.candidateHosts();
    return hosts.isEmpty() ? QString() : hosts.constFirst();
}

void DiagnosticsState::copy(const QString &value) {
    m_deps.share.copyText(value);
    m_deps.snackBar.show(text(QStringLiteral("clipboard_copied"), std::nullopt, {{QStringLiteral("text"), value}}));
}

void DiagnosticsState::openLink(const QString &link) {
    OpenUrlOptions options;
    options.origin = UrlOrigin::Outside;
    // The lines of this screen open without an analytics event.
    options.type = QString();
    m_deps.urls.startOpenUrl(link, options);
}

void DiagnosticsState::testHost(const QString &host) {
    rebuild();
    QPointer<DiagnosticsState> self(this);
    m_tasks.start([](QString h, QPointer<DiagnosticsState> s, HostDiscovery *discovery) -> QCoro::Task<> {
        // Captures the host by value and the section through a guarded pointer, as the answer may
        // come after the section has closed.
        std::function<void(const QVariantMap &)> onAnswer = [h, s](const QVariantMap &answer) {
            if (!s) return;
            s->rebuild();
            const QVariant message = answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            // Only an answer whose error holds a text message opens a dialog; any other one just
            // refreshes the rows.
            if (message.typeId() != QMetaType::QString) return;
            AppDialog d = errorDialog(h);
            d.message = message.toString();
            s->m_deps.dialogs.open(d);
        };
        VESK_AWAIT(discovery->probeHost(h, onAnswer));
    }(host, self, &m_deps.discovery));
    // The heartbeat's pending record is there now: its entries turn busy.
    rebuild();
    // tick may have stopped the timer. One that runs already is left alone, so that repeated tests
    // do not push its next tick back.
    if (!m_refresh.isActive()) m_refresh.start(3000);
}

void DiagnosticsState::runNeedleTest(const QString &url) { m_tasks.start(needleTest(url)); }

// An empty argument means the address typed in the field, anything else an entry of a list. A
// typed test blocks every other needle test and the service switch; an entry test marks only its
// own entry, so several entries can be tested together.
QCoro::Task<> DiagnosticsState::needleTest(QString given) {
    if (m_needleBusy) co_return;
    QPointer<DiagnosticsState> self(this);
    const bool typed = given.isEmpty();
    const QString url = typed ? m_needleUrl.trimmed() : given;
    if (typed) {
        m_busy = true;
        m_needleBusy = true;
    } else {
        m_testing.insert(url);
    }
    rebuild();
    // Takes back exactly the marks set above, by the same typed flag. Each way out must call it
    // while the section lives, or the field or entry stays busy.
    auto undo = [self, typed, url] {
        if (!self) return;
        if (typed) {
            self->m_busy = false;
            self->m_needleBusy = false;
        } else {
            self->m_testing.remove(url);
        }
        self->rebuild();
    };
    // Only a typed address can be empty here, since an empty argument selects the field.
    if (url.isEmpty()) {
        undo();
        AppDialog d = errorDialog(text(QStringLiteral("needle_url_invalid_title"), QStringLiteral("Needle Test Failed")));
        d.message = text(QStringLiteral("needle_url_invalid_msg"), QStringLiteral("Url is required"));
        m_deps.dialogs.open(d);
        co_return;
    }
    VESK_AWAIT_AS(const QStringList hosts, m_deps.discovery.fetchFallbackPageHosts(url));
    // The section may have closed during the fetch; members must not be touched before this check.
    if (!self) co_return;
    AppDialog d;
    // The title names the dialog; the content shows the address itself.
    d.title = url;
    d.contentSource = QStringLiteral("qrc:/Vesk/NeedleTestResult.qml");
    d.contentProperties = {{QStringLiteral("diagnostics"), QVariant::fromValue<QObject *>(this)},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("hosts"), hosts},
                           {QStringLiteral("glyph"), int(MaterialIcon::Info)}};
    // The dialog's content holds a plain pointer to this section, so the handle is kept for the
    // destructor to close the dialog first.
    m_results.push_back(m_deps.dialogs.open(d));
    undo();
}

// Returns false when a switch or a typed needle test is running and nothing was started. True
// means only that the switch has begun; its outcome comes as a dialog.
bool DiagnosticsState::switchServiceApp() {
    if (m_busy) return false;
    m_tasks.start(switchService());
    return true;
}

// With a typed host, the host is probed and the switch applied once it answers with "mark". With a
// blank field, discovery chooses the host and the apply follows its decision. Both ways keep the
// section busy until the apply is over.
QCoro::Task<bool> DiagnosticsState::switchService() {
    if (m_busy) co_return false;
    QPointer<DiagnosticsState> self(this);
    m_busy = true;
    rebuild();
    const QString url = m_hostUrl.trimmed();
    auto stop = [self] {
        if (!self) return;
        self->m_busy = false;
        self->rebuild();
    };
    if (hasInvalidAppWordCharacters(m_appWord)) {
        stop();
        AppDialog d = errorDialog(text(QStringLiteral("brain_app_invalid")));
        d.message = text(QStringLiteral("invalid_character"));
        m_deps.dialogs.open(d);
        co_return true;
    }
    // The apply the switch starts, awaited before busy ends: a second switch
    // meanwhile would apply over it, and a failing one's rollback undo it.
    auto apply = std::make_shared<std::optional<QCoro::Task<>>>();
    HostState &hs = m_deps.hosts;
    if (!url.isEmpty()) {
        // The apply is shared with this coroutine, which awaits it after the probe. The callback
        // starts it only if none exists, so a second answer does not run the switch twice.
        std::function<void(const QVariantMap &)> onAnswer = [self, url, apply](const QVariantMap &a) {
            if (!self || !a.contains(QStringLiteral("mark"))) return;
            HostState &state = self->m_deps.hosts;
            // The host is set before the apply starts, because the apply refreshes the
            // configuration and that request should meet the new host. Storing it as the "host"
            // preference also lets handleApiResponse accept answers from a host outside the
            // candidate list.
            state.setApiHost(url);
            state.setHostChosen(true);
            self->m_deps.prefs.setValue(QStringLiteral("host"), state.apiHost());
            state.updateTestHubProperty();
            if (!*apply) *apply = self->applyServiceApp();
            if (!state.apiHostInList()) {
                // Refresh the candidate lists while the typed host stays in use.
                self->m_tasks.start([](HostDiscovery *discovery, HostState *hosts, QString url) -> QCoro::Task<> {
                    VESK_AWAIT_AS(const DiscoveryOutcome outcome, discovery->discoverHosts(DiscoverOptions{.keepSavedList = true}));
                    if (!outcome.chosen()) co_return;
                    // A discovery that chose a host may have replaced the typed one, so the typed
                    // one is set again.
                    hosts->setApiHost(url);
                    hosts->updateTestHubProperty();
                }(&self->m_deps.discovery, &state, url));
            }
        };
        VESK_AWAIT_AS(const std::optional<QVariantMap> answer, m_deps.discovery.probeHost(url, onAnswer));
        if (self && answer) {
            const QVariant message = answer->value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            if (message.isValid()) showServiceSwitchError(message.toString());
        }
        // Nothing was started when the host did not answer as expected. Otherwise the wait happens
        // here even if the section has closed meanwhile.
        if (*apply) co_await std::move(**apply);
        stop();
        co_return true;
    }
    // From here on the field is blank and the choice is left to discovery.
    hs.setHostChosen(false);
    const std::shared_ptr<DiscoveryRun> run = m_deps.discovery.startDiscovery(DiscoverOptions{});
    // The decision comes before the run ends, so the apply can start while the rest of the run
    // goes on.
    VESK_AWAIT_AS(const DiscoveryOutcome outcome, run->decision());
    if (!self) co_return true;
    if (outcome.chosen() && m_busy) {
        m_hostUrl = m_deps.hosts.apiHost();
        emit fieldsChanged();
        // A host found by discovery is not pinned; a pin left from an earlier typed host would
        // outlive this choice.
        m_deps.prefs.remove(QStringLiteral("host"));
        *apply = applyServiceApp();
    } else if (outcome.failed() && !outcome.failures.isEmpty()) {
        showServiceSwitchError(QString(), outcome.failures);
    }
    // The section stays busy until the whole run, its report included, and
    // the apply are over.
    VESK_AWAIT(run->finished());
    if (*apply) co_await std::move(**apply);
    stop();
    co_return true;
}

// The switch itself; throws on failure. `storageReplaced` tells the caller
// whether the keychain account already moved to the new word.
QCoro::Task<> DiagnosticsState::applyServiceSteps(QString word, QString oldWord, std::shared_ptr<bool> storageReplaced) {
    // A copy, because opening the home route below may close this section and the steps after it
    // must not read its members.
    DiagnosticsDeps deps = m_deps;
    if (deps.context.app() != word) deps.context.setApp(word);
    // Started without waiting, so the switch does not depend on how long the tunnel takes to stop.
    // It comes before the first await, while m_tasks is sure to exist.
    m_tasks.start(deps.tunnel.stopTunnel());
    // Fetch times of the old service say nothing about the new one's data.
    deps.api.clearFetchState();
    VESK_AWAIT_AS(const std::optional<QString> error, deps.config.refresh());
    // Thrown before the secure store and the preference are touched, so a failed refresh leaves
    // only the word in the context to put back.
    if (error) throw std::runtime_error(error->toStdString());
    // With an unchanged word the store and the preference stay as they are, and only the reload
    // and the route follow.
    if (oldWord != word) {
        deps.secure.openFor(word);
        *storageReplaced = true;
        if (word == kDefaultApp) deps.prefs.remove(QStringLiteral("app"));
        else deps.prefs.setValue(QStringLiteral("app"), word);
    }
    VESK_AWAIT(deps.reload.reloadForNewHost());
    if (deps.navigator.mounted()) {
        VESK_AWAIT(deps.navigator.openRoute(QStringLiteral("home")));
    }
    // The result a moment after the new home screen, waited for on a service
    // that outlives this section (the route home may have closed it).
    co_await pauseFor(deps.dialogs, std::chrono::milliseconds(500), Qt::PreciseTimer);
    // With the pause above this makes at most 30 seconds: 500 ms plus 29500 ms. If the navigator
    // is still not mounted, the switch stands but no success dialog is shown.
    VESK_AWAIT(deps.navigator.whenMounted(std::chrono::milliseconds(29500)));
    if (deps.navigator.mounted()) {
        AppDialog d;
        d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
        d.title = deps.l10n.translate(QStringLiteral("brain_change_success_title"));
        d.message = deps.l10n.translate(QStringLiteral("brain_change_success_msg"));
        deps.dialogs.open(d);
    }
}

// Takes what a rollback needs before the first await, runs the steps, and restores it if they
// throw. Exceptions end here, so whoever awaits this task sees it finish in either case.
QCoro::Task<> DiagnosticsState::applyServiceApp() {
    auto alive = m_alive;
    DiagnosticsDeps deps = m_deps;
    const QString oldWord = deps.context.app();
    // Kept apart from the value, so that a preference that was absent is removed again and not
    // stored as an empty one.
    const bool hadPreference = deps.prefs.contains(QStringLiteral("app"));
    const QVariant oldPreference = deps.prefs.value(QStringLiteral("app"));
    // Shared with the steps, which set it at the moment the store moves; after an exception it
    // tells how far they got.
    auto storageReplaced = std::make_shared<bool>(false);
    QString word = m_appWord.trimmed();
    if (word.isEmpty()) {
        word = kDefaultApp;
        m_appWord = word;
        emit fieldsChanged();
    }
    std::optional<QString> failure;
    try {
        VESK_AWAIT(applyServiceSteps(word, oldWord, storageReplaced));
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure) {
        logMessage(QStringLiteral("Service switch failed: ") + *failure);
        // A failed switch leaves the service as it was: word, preference and
        // the keychain account of the old word.
        deps.context.setApp(oldWord);
        if (hadPreference) deps.prefs.setValue(QStringLiteral("app"), oldPreference);
        else deps.prefs.remove(QStringLiteral("app"));
        // Reopening is needed only if the store had moved; a failure before that left it on the
        // old word.
        if (*storageReplaced) deps.secure.openFor(oldWord);
        // The cause itself goes only to the log; the dialog shows this general text. The rollback
        // above works on the copied dependencies and runs even when the section is gone.
        if (*alive) showServiceSwitchError(QStringLiteral("brain_app_invalid"));
    }
}

// Without failures the message is looked up as a translation key. With failures the message is
// ignored and each failure gives one line, an empty one when it has no text message.
void DiagnosticsState::showServiceSwitchError(const QString &message, const QList<QVariantMap> &failures) {
    AppDialog d = errorDialog(text(QStringLiteral("brain_change_failed_title")));
    if (failures.isEmpty()) {
        d.message = text(message);
    } else {
        for (const QVariantMap &f : failures) {
            const QVariant m = f.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            d.messages << (m.typeId() == QMetaType::QString ? m.toString() : QString());
        }
    }
    m_deps.dialogs.open(d);
}

} // namespace vesk
