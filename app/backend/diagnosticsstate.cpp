// The diagnostics section's state: identity rows, host lists, the needle test
// and the service switch.
#include "app/backend/diagnosticsstate.h"

#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/urlopener.h"
#include "app/foundation/appcontext.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/shell/openroute.h"
#include "app/foundation/packageinfo.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "app/ui/theme.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <QClipboard>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

namespace vesk {

namespace {

const QString kDefaultApp = QStringLiteral("vesk");
constexpr int kGlyphDone = 0xE33D;

DiagnosticsHooks defaults() {
    DiagnosticsHooks h;
    h.coreVersion = []() -> QCoro::Task<QVariant> { co_return QVariant(); };
    h.deviceInfo = [] {
        return QVariantMap{{QStringLiteral("computerName"), QSysInfo::machineHostName()},
                           {QStringLiteral("kernelVersion"), QSysInfo::kernelVersion()},
                           {QStringLiteral("osRelease"), QSysInfo::prettyProductName()},
                           {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()}};
    };
    h.hasInvalidCharacters = [](const QString &text) {
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]*$"));
        return !allowed.match(text).hasMatch();
    };
    h.copyText = [](const QString &text) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) app->clipboard()->setText(text);
    };
    return h;
}

QString l10nText(const QString &key, const std::optional<QString> &fallback = std::nullopt, const QVariantMap &params = {}) {
    if (LocalisationController *l10n = findLocalisation()) return l10n->translate(key, params, fallback);
    return fallback.value_or(key);
}

std::shared_ptr<Preferences> prefs() { return ServiceRegistry::instance().get<Preferences>(); }

AppDialog errorDialog(const QString &title) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.title = title;
    return d;
}

} // namespace

DiagnosticsHooks &diagnosticsHooks() {
    static DiagnosticsHooks hooks = defaults();
    return hooks;
}

void resetDiagnosticsHooks() { diagnosticsHooks() = defaults(); }

DiagnosticsState::DiagnosticsState(QObject *parent) : QObject(parent) {
    m_hostUrl = HostState::instance().apiHost();
    m_appWord = AppContext::instance().app();
    QPointer<DiagnosticsState> self(this);
    detach([](QPointer<DiagnosticsState> s) -> QCoro::Task<> {
        const QVariant version = co_await diagnosticsHooks().coreVersion();
        if (!s) co_return;
        s->m_coreVersion = version;
        s->rebuild();
    }(self));
    connect(&m_refresh, &QTimer::timeout, this, &DiagnosticsState::tick);
    m_refresh.start(3000);
}

DiagnosticsState::~DiagnosticsState() { *m_alive = false; }

void DiagnosticsState::tick() {
    bool pending = false;
    for (const auto &[host, record] : HostState::instance().probeRecords())
        if (record.value(QStringLiteral("status")).toInt() == 0) pending = true;
    if (!pending) m_refresh.stop();
    rebuild();
}

QString DiagnosticsState::row(const QString &key, const QString &prefix, const QString &name, const QString &value) const {
    return l10nText(key, prefix + value, {{name, value}});
}

QStringList DiagnosticsState::infoRows() const {
    auto info = ServiceRegistry::instance().get<PackageInfo>();
    const QString core = m_coreVersion.typeId() == QMetaType::QString ? m_coreVersion.toString() : QStringLiteral("N/A");
    return {row(QStringLiteral("app_core"), QStringLiteral("Core ==> "), QStringLiteral("core"), core),
            row(QStringLiteral("app_bundle_id"), QStringLiteral("Bundle ID ==> "), QStringLiteral("bundleID"), info ? info->packageName : QString()),
            row(QStringLiteral("app_build_number"), QStringLiteral("Build Number ==> "), QStringLiteral("buildNumber"), info ? info->buildNumber : QString()),
            row(QStringLiteral("app_channel"), QStringLiteral("Channel ==> "), QStringLiteral("channel"), discoveryEnvironment().channel),
            row(QStringLiteral("app_source"), QStringLiteral("Source ==> "), QStringLiteral("source"), AppContext::instance().clipboardSource()),
            row(QStringLiteral("app_device"), QStringLiteral("Device ==> "), QStringLiteral("device"), AppContext::instance().deviceId())};
}

QStringList DiagnosticsState::clipboardRows() const {
    const QVariantMap data = AppContext::instance().clipboardData();
    QStringList out;
    for (auto it = data.cbegin(); it != data.cend(); ++it) out << it.key() + QStringLiteral(" ==> ") + it.value().toString();
    if (out.isEmpty()) out << l10nText(QStringLiteral("clipboard_data_empty"), QStringLiteral("-- No Data --"));
    return out;
}

QStringList DiagnosticsState::deviceRows() const {
    const QVariantMap info = diagnosticsHooks().deviceInfo();
    QStringList out;
    for (auto it = info.cbegin(); it != info.cend(); ++it) out << it.key() + QStringLiteral(" ==> ") + it.value().toString();
    return out;
}

QVariantList DiagnosticsState::probeRows() const {
    QVariantList out;
    for (const auto &[host, record] : HostState::instance().probeRecords()) {
        const int status = record.value(QStringLiteral("status")).toInt();
        QString time = record.value(QStringLiteral("start")).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (status != 0) time += QStringLiteral(" ") + QString::number(record.value(QStringLiteral("duration")).toLongLong()) + QStringLiteral("ms");
        out << QVariantMap{{QStringLiteral("host"), host}, {QStringLiteral("time"), time}, {QStringLiteral("status"), status}};
    }
    return out;
}

QVariantList DiagnosticsState::sections() const {
    auto &hs = HostState::instance();
    auto &env = discoveryEnvironment();
    auto entries = [&](const QStringList &texts) {
        QVariantList out;
        for (const QString &t : texts) {
            const auto record = hs.probeRecord(t);
            const bool testing = m_testing.contains(t) || (record && record->value(QStringLiteral("status")).toInt() == 0);
            out << QVariantMap{{QStringLiteral("text"), t}, {QStringLiteral("testing"), testing}};
        }
        return out;
    };
    auto section = [&](const QString &key, const QString &fallback, const QString &kind, const QStringList &texts) {
        return QVariantMap{{QStringLiteral("title"), l10nText(key, fallback)}, {QStringLiteral("kind"), kind}, {QStringLiteral("entries"), entries(texts)}};
    };
    const DiagnosticsState *self = this;
    Q_UNUSED(self);
    const DiscoveryTables &tables = env.builtIn();
    QVariantList out;
    out << section(QStringLiteral("domain_list"), QStringLiteral("Domain List"), QStringLiteral("host"), hs.candidateHosts());
    out << section(QStringLiteral("needle_list"), QStringLiteral("Needle List"), QStringLiteral("needle"), hs.needles());
    if (tables.channelHosts.contains(env.channel))
        out << section(QStringLiteral("domain_list_channel_default"), QStringLiteral("Channel Default Domain List"), QStringLiteral("host"),
                       tables.channelHosts.value(env.channel));
    out << section(QStringLiteral("domain_list_default"), QStringLiteral("Default Domain List"), QStringLiteral("host"), tables.builtinHosts);
    out << section(QStringLiteral("needle_list_default"), QStringLiteral("Default Needle List"), QStringLiteral("needle"), tables.fallbackPages);
    return out;
}

QString DiagnosticsState::hostHint() const {
    const QStringList hosts = HostState::instance().candidateHosts();
    return hosts.isEmpty() ? QString() : hosts.constFirst();
}

void DiagnosticsState::copy(const QString &text) { diagnosticsHooks().copyText(text); }

void DiagnosticsState::openLink(const QString &text) {
    OpenUrlOptions options;
    options.origin = UrlOrigin::Outside;
    detach(openUrl(text, options));
}

void DiagnosticsState::testHost(const QString &host) {
    rebuild();
    QPointer<DiagnosticsState> self(this);
    detach([](QString h, QPointer<DiagnosticsState> s) -> QCoro::Task<> {
        std::function<void(const QVariantMap &)> onAnswer = [h, s](const QVariantMap &answer) {
            if (!s) return;
            s->rebuild();
            const QVariant message = answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            if (message.typeId() != QMetaType::QString) return;
            AppDialog d = errorDialog(h);
            d.message = message.toString();
            DialogService::instance().open(d);
        };
        co_await probeHost(h, onAnswer);
    }(host, self));
    if (!m_refresh.isActive()) m_refresh.start(3000);
}

void DiagnosticsState::runNeedleTest(const QString &url) { detach(needleTest(url)); }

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
    if (url.isEmpty()) {
        undo();
        AppDialog d = errorDialog(l10nText(QStringLiteral("needle_url_invalid_title"), QStringLiteral("Needle Test Failed")));
        d.message = l10nText(QStringLiteral("needle_url_invalid_msg"), QStringLiteral("Url is required"));
        DialogService::instance().open(d);
        co_return;
    }
    const QStringList hosts = co_await fetchFallbackPageHosts(url);
    if (!self) co_return;
    AppDialog d;
    d.icon = DialogIcon::glyph(kGlyphDone, 60, QColor(Qt::darkGreen));
    d.title = url;
    d.messages = hosts;
    DialogService::instance().open(d);
    undo();
}

void DiagnosticsState::switchServiceApp() { detach(switchService()); }

QCoro::Task<> DiagnosticsState::switchService() {
    if (m_busy) co_return;
    QPointer<DiagnosticsState> self(this);
    m_busy = true;
    rebuild();
    const QString url = m_hostUrl.trimmed();
    auto stop = [self] {
        if (!self) return;
        self->m_busy = false;
        self->rebuild();
    };
    if (diagnosticsHooks().hasInvalidCharacters(m_appWord)) {
        stop();
        AppDialog d = errorDialog(l10nText(QStringLiteral("brain_app_invalid")));
        d.message = l10nText(QStringLiteral("invalid_character"));
        DialogService::instance().open(d);
        co_return;
    }
    auto &hs = HostState::instance();
    if (!url.isEmpty()) {
        // Named, not a temporary of the co_await expression: the compiler
        // destroys such temporaries twice, and the guard inside must not be.
        std::function<void(const QVariantMap &)> onAnswer = [self, url](const QVariantMap &a) {
            if (!a.contains(QStringLiteral("mark"))) return;
            auto &state = HostState::instance();
            state.setApiHost(url);
            state.setHostChosen(true);
            if (auto p = prefs()) p->setValue(QStringLiteral("host"), state.apiHost());
            state.updateTestHubProperty();
            if (self) detach(self->applyServiceApp());
            if (!state.apiHostInList()) {
                // Refresh the candidate lists while the typed host stays in use.
                DiscoverOptions again;
                again.keepSavedList = true;
                again.onChosen = [url] {
                    HostState::instance().setApiHost(url);
                    HostState::instance().updateTestHubProperty();
                };
                detach(discoverHosts(std::move(again)));
            }
        };
        const std::optional<QVariantMap> answer = co_await probeHost(url, onAnswer);
        if (!self) co_return;
        if (answer) {
            const QVariant message = answer->value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            if (message.isValid()) showServiceSwitchError(message.toString());
        }
        stop();
        co_return;
    }
    hs.setHostChosen(false);
    DiscoverOptions discover;
    discover.onChosen = [self] {
        if (!self || !self->m_busy) return;
        self->m_hostUrl = HostState::instance().apiHost();
        emit self->fieldsChanged();
        if (auto p = prefs()) p->remove(QStringLiteral("host"));
        detach(self->applyServiceApp());
    };
    discover.onFailure = [self](const QList<QVariantMap> &failures) {
        if (self && !failures.isEmpty()) self->showServiceSwitchError(QString(), failures);
    };
    co_await discoverHosts(std::move(discover));
    stop();
}

namespace {

// The switch itself; throws on failure. `storageReplaced` tells the caller
// whether the keychain account already moved to the new word.
QCoro::Task<> applyServiceSteps(QString word, QString oldWord, std::shared_ptr<bool> storageReplaced) {
    auto &hooks = hostRecheckHooks();
    auto p = prefs();
    if (AppContext::instance().app() != word) AppContext::instance().setApp(word);
    hooks.stopTunnel();
    if (auto api = ServiceRegistry::instance().get<ApiClient>()) api->clearFetchState();
    const std::optional<QString> error = co_await refreshRemoteConfig();
    if (error) throw std::runtime_error(error->toStdString());
    if (oldWord != word) {
        hooks.replaceSecureStorage();
        *storageReplaced = true;
        if (p) {
            if (word == kDefaultApp) p->remove(QStringLiteral("app"));
            else p->setValue(QStringLiteral("app"), word);
        }
    }
    QCoro::Task<> reload = reloadForNewHost(true);
    co_await std::move(reload);
    if (AppRouter *context = hooks.navigator()) co_await openRoute(QStringLiteral("home"), context);
    for (int step = 0; step < 60; ++step) {
        co_await QCoro::sleepFor(hooks.contextPollStep);
        if (hooks.navigator()) break;
    }
    if (hooks.navigator()) {
        AppDialog d;
        d.icon = DialogIcon::glyph(kGlyphCheck, 60, QColor::fromRgba(Theme::kBrand));
        d.title = l10nText(QStringLiteral("brain_change_success_title"));
        d.message = l10nText(QStringLiteral("brain_change_success_msg"));
        DialogService::instance().open(d);
    }
}

} // namespace

QCoro::Task<> DiagnosticsState::applyServiceApp() {
    auto alive = m_alive;
    const QString oldWord = AppContext::instance().app();
    auto p = prefs();
    const bool hadPreference = p && p->contains(QStringLiteral("app"));
    const QVariant oldPreference = p ? p->value(QStringLiteral("app")) : QVariant();
    auto storageReplaced = std::make_shared<bool>(false);
    QString word = m_appWord.trimmed();
    if (word.isEmpty()) {
        word = kDefaultApp;
        m_appWord = word;
        emit fieldsChanged();
    }
    std::optional<QString> failure;
    try {
        co_await applyServiceSteps(word, oldWord, storageReplaced);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure) {
        logMessage(QStringLiteral("Service switch failed: ") + *failure);
        // A failed switch leaves the service as it was: word, preference and
        // the keychain account of the old word.
        AppContext::instance().setApp(oldWord);
        if (p) {
            if (hadPreference) p->setValue(QStringLiteral("app"), oldPreference);
            else p->remove(QStringLiteral("app"));
        }
        if (*storageReplaced) hostRecheckHooks().replaceSecureStorage();
        if (*alive) showServiceSwitchError(QStringLiteral("brain_app_invalid"));
    }
    if (*alive) {
        m_busy = false;
        rebuild();
    }
}

void DiagnosticsState::showServiceSwitchError(const QString &message, const QList<QVariantMap> &failures) {
    AppDialog d = errorDialog(l10nText(QStringLiteral("brain_change_failed_title")));
    if (failures.isEmpty()) {
        d.message = l10nText(message);
    } else {
        for (const QVariantMap &f : failures) {
            const QVariant m = f.value(QStringLiteral("error")).toMap().value(QStringLiteral("message"));
            d.messages << (m.typeId() == QMetaType::QString ? m.toString() : QString());
        }
    }
    DialogService::instance().open(d);
}

} // namespace vesk
