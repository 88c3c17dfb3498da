#include "app/shell/backgroundentry.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/detach.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/startup.h"

#include <QTimeZone>

namespace vesk {

namespace {
bool g_backgroundMode = false;
int g_configInterval = 0;

void installDefaults(BackgroundHooks &h) {
    h.registerServices = [] { return vesk::registerServices(); };
    h.initAppContext = [] { return vesk::initAppContext(); };
    h.prepare = []() -> QCoro::Task<> { co_return; };
    // This build never registers the user interface's port.
    h.askUserInterface = []() -> QCoro::Task<std::optional<QVariantMap>> { co_return std::nullopt; };
    h.sendReloadNotice = [] {};
    h.candidateHosts = [] { return QStringList(); };
    h.refreshRemoteConfig = [](const QString &, const QString &) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("no configuration service");
    };
    h.recheckHostsSilently = []() -> QCoro::Task<> { co_return; };
    h.preference = [](const QString &key) -> std::optional<QString> {
        auto prefs = ServiceRegistry::instance().get<Preferences>();
        if (!prefs || !prefs->contains(key)) return std::nullopt;
        return prefs->value(key).toString();
    };
    h.setPreference = [](const QString &key, const QString &value) {
        if (auto prefs = ServiceRegistry::instance().get<Preferences>()) prefs->setValue(key, value);
    };
    h.logEvent = [](const QString &event, const QVariantMap &params) {
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->logEvent(event, params);
    };
    h.finishBackgroundFetch = [] {};
    h.now = [] { return QDateTime::currentDateTime(); };
}

std::optional<QDateTime> parseRunTime(const QString &text) {
    QString t = text.trimmed();
    const bool utc = t.endsWith(QLatin1Char('Z'));
    if (utc) t.chop(1);
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    QString fraction;
    if (const int dot = t.indexOf(QLatin1Char('.')); dot >= 0) {
        fraction = t.mid(dot + 1);
        t = t.left(dot);
    }
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) return std::nullopt;
    if (!fraction.isEmpty()) dt = dt.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
    if (utc) dt.setTimeSpec(Qt::UTC);
    return dt;
}
} // namespace

bool backgroundMode() { return g_backgroundMode; }
int configInterval() { return g_configInterval; }
void setConfigInterval(int minutes) { g_configInterval = minutes; }

BackgroundHooks &BackgroundHooks::instance() {
    static BackgroundHooks hooks = [] {
        BackgroundHooks h;
        installDefaults(h);
        return h;
    }();
    return hooks;
}

void BackgroundHooks::reset() {
    installDefaults(instance());
    g_backgroundMode = false;
    g_configInterval = 0;
}

QString formatRunTime(const QDateTime &time) {
    QString out = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC) out += QLatin1Char('Z');
    return out;
}

QString lifecycleStateName(const QVariant &state) {
    QString s = state.toString();
    const QString prefix = QStringLiteral("AppLifecycleState.");
    if (s.startsWith(prefix)) s = s.mid(prefix.size());
    return s;
}

QCoro::Task<> backgroundFetchHeadlessTask(BackgroundTask task) {
    if (task.timeout) {
        logMessage(QStringLiteral("Headless task timed out: ") + task.taskId);
    } else {
        logMessage(QStringLiteral("Headless event received: ") + task.taskId);
        co_await runBackgroundRefresh(QStringLiteral("background"));
    }
    BackgroundHooks::instance().finishBackgroundFetch();
}

void ForegroundTaskHandler::onEvent(Event event) {
    if (event == Event::Repeat) detach(runBackgroundRefresh(QStringLiteral("foreground"), false));
}

void foregroundTaskCallback() {
    // The foreground-task service would deliver its events to this handler;
    // no such service exists on this desktop, so nothing is registered.
    static ForegroundTaskHandler handler;
    (void)handler;
}

QCoro::Task<> recordScheduledRun(QString kind, QString state) {
    auto &h = BackgroundHooks::instance();
    const QDateTime now = h.now();
    const QString key = kind.toLower() + QStringLiteral("LastRun");
    const QString previous = h.preference(key).value_or(QString());
    h.setPreference(key, formatRunTime(now));
    qint64 minutes = 0;
    if (!previous.isEmpty()) minutes = parseRunTime(previous).value_or(now).secsTo(now) / 60;
    const QString stateText = state.isEmpty() ? state : QStringLiteral("- ") + state;
    QString lastRun = previous;
    if (const int dot = previous.indexOf(QLatin1Char('.')); dot >= 3) lastRun = previous.left(dot - 3);
    h.logEvent(QStringLiteral("scheduled_process_run"), {{QStringLiteral("value"), previous.isEmpty()},
                                                         {QStringLiteral("type"), kind + QLatin1Char(' ') + stateText},
                                                         {QStringLiteral("duration"), minutes},
                                                         {QStringLiteral("last_run"), lastRun}});
    logMessage(QStringLiteral("Scheduled run: ") + kind + QLatin1Char(' ') + stateText);
    co_return;
}

QCoro::Task<> runBackgroundRefresh(QString kind, bool setDefaultInterval) {
    auto &h = BackgroundHooks::instance();
    g_backgroundMode = true;
    if (setDefaultInterval && g_configInterval < 1) g_configInterval = 30;
    co_await h.registerServices();
    co_await h.initAppContext();
    auto prepared = h.prepare();

    QString state = QStringLiteral("headless");
    bool handled = false;
    if (const auto reply = co_await h.askUserInterface()) {
        state = reply->contains(QStringLiteral("state")) ? lifecycleStateName(reply->value(QStringLiteral("state")))
                                                         : QStringLiteral("N/A");
        const QVariant freq = reply->value(QStringLiteral("scheduleFrequency"));
        if (freq.typeId() == QMetaType::Int || freq.typeId() == QMetaType::LongLong) g_configInterval = freq.toInt();
        handled = state == QLatin1String("resumed") || state == QLatin1String("inactive");
    }
    co_await std::move(prepared);
    co_await recordScheduledRun(kind, state);
    if (handled) co_return;

    if (const auto next = h.preference(QStringLiteral("nextConfig"))) {
        const auto due = parseRunTime(*next);
        if (due && *due > h.now()) co_return;
    }

    QString stateCode;
    if (!kind.isEmpty()) stateCode += kind.at(0).toLower();
    if (!state.isEmpty()) stateCode += state.at(0).toLower();
    bool refreshed = false;
    QStringList seen;
    for (const QString &host : h.candidateHosts()) {
        if (host.isEmpty() || seen.contains(host)) continue;
        seen << host;
        if (!(co_await h.refreshRemoteConfig(host, stateCode))) {
            refreshed = true;
            break;
        }
    }
    if (!refreshed) {
        co_await h.recheckHostsSilently();
        co_return;
    }
    h.sendReloadNotice();
}

} // namespace vesk
