/*
 * Runs a configuration refresh without the window, from a headless task or a foreground repeat,
 * both of which end in the same coroutine. That coroutine sets up services, loads the saved hosts
 * and the stored user, writes the run record, and only then checks whether the configuration is
 * due. When it is, hosts are asked one after another until one gives no error; otherwise they are
 * re-checked silently. The run records and the due time are kept in the preferences as text, which
 * the two time helpers write and read.
 */
#include "app/shell/backgroundentry.h"

#include "app/account/accountcontroller.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/content/localnotifications.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"

#include <QTimeZone>

namespace vesk {

namespace {
// Reads a date-time with either a space or a "T" between date and time, an optional fraction and
// an optional "Z". Text that does not fit gives nullopt, which each caller replaces with its own
// fallback.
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
    // The fraction is cut or padded to three digits, so ".5" becomes 500 ms and ".123456" becomes
    // 123 ms.
    if (!fraction.isEmpty()) dt = dt.addMSecs(fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt());
    // Relabels the clock reading as UTC without converting it: "10:00Z" stays 10:00. Without the
    // "Z" the text is taken as local time.
    if (utc) dt.setTimeSpec(Qt::UTC);
    return dt;
}
} // namespace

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

QCoro::Task<BackgroundRunOutcome> BackgroundEntry::backgroundFetchHeadlessTask(BackgroundTask task) {
    // No platform fetch service waits for an answer on this desktop.
    if (task.timeout) {
        logMessage(QStringLiteral("Headless task timed out: ") + task.taskId);
        co_return BackgroundRunOutcome::TimedOut;
    }
    logMessage(QStringLiteral("Headless event received: ") + task.taskId);
    VESK_AWAIT_AS(const BackgroundRunOutcome outcome, runBackgroundRefresh(QStringLiteral("background")));
    co_return outcome;
}

// Passes false so that a repeat leaves an unset interval unset. The task scope holds the run, as
// nobody awaits its outcome here.
void BackgroundEntry::onForegroundRepeat() { m_tasks.start(runBackgroundRefresh(QStringLiteral("foreground"), false)); }

// Each kind has its own record, such as "backgroundLastRun", so the two kinds measure their gaps
// separately.
QCoro::Task<> BackgroundEntry::recordScheduledRun(QString kind, QString state) {
    const QDateTime now = m_now();
    const QString key = kind.toLower() + QStringLiteral("LastRun");
    // Must be read before the new time overwrites it below, or the gap would always be zero.
    const QString previous = m_deps.prefs.contains(key) ? m_deps.prefs.value(key).toString() : QString();
    m_deps.prefs.setValue(key, formatRunTime(now));
    qint64 minutes = 0;
    // Whole minutes, rounded down: 1890 seconds give 31. An unreadable previous time counts as now
    // and gives 0.
    if (!previous.isEmpty()) minutes = parseRunTime(previous).value_or(now).secsTo(now) / 60;
    const QString stateText = state.isEmpty() ? state : QStringLiteral("- ") + state;
    QString lastRun = previous;
    // Drops the seconds as well as the fraction: "2024-01-02 10:20:30.123" has its dot at 19, so
    // the first 16 characters remain, "2024-01-02 10:20".
    if (const int dot = previous.indexOf(QLatin1Char('.')); dot >= 3) lastRun = previous.left(dot - 3);
    m_deps.analytics.logEvent(QStringLiteral("scheduled_process_run"), {{QStringLiteral("value"), previous.isEmpty()},
                                                                       {QStringLiteral("type"), kind + QLatin1Char(' ') + stateText},
                                                                       {QStringLiteral("duration"), minutes},
                                                                       {QStringLiteral("last_run"), lastRun}});
    logMessage(QStringLiteral("Scheduled run: ") + kind + QLatin1Char(' ') + stateText);
    co_return;
}

// Depends on the saved lists and the stored user being loaded first. Empty hosts are skipped, and
// a repeated host keeps its earliest place.
QStringList BackgroundEntry::refreshHosts() const {
    QStringList hosts;
    auto add = [&hosts](const QString &host) {
        if (!host.isEmpty() && !hosts.contains(host)) hosts << host;
    };
    add(m_deps.hosts.apiHost());
    // The pinned host, on the start screen's rule: administrators only.
    const AccountController &account = m_deps.account;
    if (account.isAdmin() || account.retainedRoles().contains(QStringLiteral("admin")))
        add(m_deps.prefs.value(QStringLiteral("host")).toString());
    for (const QString &host : m_deps.hosts.savedHosts()) add(host);
    return hosts;
}

QCoro::Task<BackgroundRunOutcome> BackgroundEntry::runBackgroundRefresh(QString kind, bool setDefaultInterval) {
    m_backgroundMode = true;
    if (setDefaultInterval && m_configInterval < 1) m_configInterval = 30;
    VESK_AWAIT(m_deps.setUpServices());
    {
        // Together: the saved host lists, the notifications (which do nothing
        // without consent, as at start-up) and the stored user.
        auto lists = m_deps.hosts.loadSavedHostLists();
        auto notifications = m_deps.notifications.initialise();
        auto user = m_deps.account.ready();
        co_await std::move(lists);
        co_await std::move(notifications);
        co_await std::move(user);
    }

    // The user interface would answer with its state through a port; this
    // build registers none, so every run is a headless one.
    const QString state = QStringLiteral("headless");
    // Recorded ahead of the due check, so a run that ends as NotDue still counts as a run.
    VESK_AWAIT(recordScheduledRun(kind, state));

    if (m_deps.prefs.contains(QStringLiteral("nextConfig"))) {
        const auto due = parseRunTime(m_deps.prefs.value(QStringLiteral("nextConfig")).toString());
        // A missing or unreadable due time lets the refresh go ahead.
        if (due && *due > m_now()) co_return BackgroundRunOutcome::NotDue;
    }

    // First letters of kind and state: "background" and "headless" give "bh", a foreground repeat
    // "fh".
    QString stateCode;
    if (!kind.isEmpty()) stateCode += kind.at(0).toLower();
    if (!state.isEmpty()) stateCode += state.at(0).toLower();
    bool refreshed = false;
    for (const QString &host : refreshHosts()) {
        RefreshConfigOptions options;
        options.base = host;
        options.state = stateCode;
        options.useCachedOnError = false;
        VESK_AWAIT_AS(const std::optional<QString> error, m_deps.config.refresh(options));
        if (!error) {
            refreshed = true;
            break;
        }
    }
    // Also reached when the host list was empty and the loop never ran.
    if (!refreshed) {
        RecheckOptions silent;
        silent.silent = true;
        VESK_AWAIT(m_deps.recheck.recheckHosts(silent));
        co_return BackgroundRunOutcome::NoHostAnswered;
    }
    // The configuration just applied plans its notifications; the run ends
    // with them planned, so a process of its own may end right after.
    VESK_AWAIT(m_deps.notifications.scheduleConfiguredNotifications());
    co_return BackgroundRunOutcome::Refreshed;
}

} // namespace vesk
