#pragma once
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vesk {

// Entry points for running without the window. Nothing in this build
// registers them with a platform service; they can be called by name.

// Process-wide: true once a background run has started in this process.
bool backgroundMode();
int configInterval();
void setConfigInterval(int minutes);

struct BackgroundTask {
    QString taskId;
    bool timeout = false;
};

// What a background run needs of the services around it; each defaults to
// the application's own and is replaced in tests.
struct BackgroundHooks {
    std::function<QCoro::Task<>()> registerServices;
    std::function<QCoro::Task<>()> initAppContext;
    std::function<QCoro::Task<>()> prepare; // account holder, saved hosts, notifications, localisation
    // The user interface's port, when one is registered: sends the refresh
    // request and yields the reply map, or none within 3 seconds.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> askUserInterface;
    std::function<void()> sendReloadNotice;
    std::function<QStringList()> candidateHosts;
    // None on success (refreshed, or not due); an error text otherwise.
    std::function<QCoro::Task<std::optional<QString>>(const QString &host, const QString &stateCode)> refreshRemoteConfig;
    std::function<QCoro::Task<>()> recheckHostsSilently;
    std::function<std::optional<QString>(const QString &key)> preference;
    std::function<void(const QString &key, const QString &value)> setPreference;
    std::function<void(const QString &event, const QVariantMap &params)> logEvent;
    std::function<void()> finishBackgroundFetch;
    std::function<QDateTime()> now;

    static BackgroundHooks &instance();
    static void reset();
};

QCoro::Task<> backgroundFetchHeadlessTask(BackgroundTask task);
void foregroundTaskCallback();

// The foreground-task service's events; only the repeat event has an effect.
class ForegroundTaskHandler {
public:
    enum class Event { Start, Repeat, Destroy, NotificationButton, NotificationPressed };
    void onEvent(Event event);
};

QCoro::Task<> runBackgroundRefresh(QString kind, bool setDefaultInterval = true);
QCoro::Task<> recordScheduledRun(QString kind, QString state);

// The reply's lifecycle state without the type prefix ("AppLifecycleState.resumed").
QString lifecycleStateName(const QVariant &state);

// Date-time texts of the run records: "yyyy-MM-dd HH:mm:ss.zzz".
QString formatRunTime(const QDateTime &time);

} // namespace vesk
