#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/foundation/taskscope.h"

#include <functional>
#include <optional>

namespace vesk {

class AccountController;
class AnalyticsService;
class HostRecheck;
class HostState;
class LocalNotifications;
class Preferences;
class RemoteConfig;

// Entry points for running without the window. The executable's background
// switch runs backgroundFetchHeadlessTask in a process of its own (the
// installed user timer starts it); the test automation calls it by name.

struct BackgroundTask {
    QString taskId;
    bool timeout = false;
};

// How a run ended: the task timed out, the configuration was not yet due, a
// host answered the configuration request, or none did (none to ask counts).
enum class BackgroundRunOutcome { TimedOut, NotDue, Refreshed, NoHostAnswered };

struct BackgroundDeps {
    // The services and identity a run needs, set up when they are not yet.
    std::function<QCoro::Task<>()> setUpServices;
    Preferences &prefs;
    // The run's account holder: its stored user decides whether the pinned
    // host is tried.
    AccountController &account;
    AnalyticsService &analytics;
    HostState &hosts;
    RemoteConfig &config;
    HostRecheck &recheck;
    LocalNotifications &notifications;
    const ErrorReporter &errors;
};

// A background refresh of the configuration: it loads the saved host lists
// and the stored user, records the run and, when the configuration is due,
// refreshes it from the chosen host, the pinned host (administrators only)
// and the saved hosts in turn, or re-checks the hosts when none answers.
// Local notifications are made ready first and planned before the run ends.
class BackgroundEntry {
public:
    explicit BackgroundEntry(BackgroundDeps deps) : m_deps(std::move(deps)), m_tasks(m_deps.errors) {}

    // True once a background run has started.
    bool backgroundMode() const { return m_backgroundMode; }
    int configInterval() const { return m_configInterval; }
    void setConfigInterval(int minutes) { m_configInterval = minutes; }
    // The clock the run times are taken from (tests move it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    QCoro::Task<BackgroundRunOutcome> backgroundFetchHeadlessTask(BackgroundTask task);
    // The foreground-task service's repeat event.
    void onForegroundRepeat();
    QCoro::Task<BackgroundRunOutcome> runBackgroundRefresh(QString kind, bool setDefaultInterval = true);
    QCoro::Task<> recordScheduledRun(QString kind, QString state);
    // The hosts a run asks, in order, each once.
    QStringList refreshHosts() const;

private:
    BackgroundDeps m_deps;
    TaskScope m_tasks;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    bool m_backgroundMode = false;
    int m_configInterval = 0;
};

// The reply's lifecycle state without the type prefix ("AppLifecycleState.resumed").
QString lifecycleStateName(const QVariant &state);

// Date-time texts of the run records: "yyyy-MM-dd HH:mm:ss.zzz".
QString formatRunTime(const QDateTime &time);

} // namespace vesk
