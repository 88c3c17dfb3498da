#pragma once
#include "app/content/notificationfilter.h"
#include "app/foundation/taskscope.h"
#include "platform/localnotifier.h"
#include "platform/notificationscheduler.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AccountController;
class AnalyticsService;
class AppActivity;
class AppContext;
class Preferences;
class RemoteConfig;
class UrlOpener;

struct LocalNotificationsDeps {
    Preferences &prefs;
    RemoteConfig &config;
    AccountController &account;
    const AppContext &context;
    AnalyticsService &analytics;
    UrlOpener &urls;
    // A return to the application sets the timers anew.
    const AppActivity &activity;
    const ErrorReporter &errors;
    LocalNotifierFactory makeNotifier;
    QString stateFile; // where notifications still to come wait between runs
};

// A push message as the push facility hands it over.
struct PushMessage {
    bool hasNotification = false; // it carries a notification part
    QVariantMap data;
};

// The local notifications of this run: the desktop's notification service,
// our own scheduler in front of it (the service cannot hold a notification
// for later), and the notifications the configuration describes. The
// facility is initialised at most once, and without consent only by a
// forced call; until then nothing is scheduled.
class LocalNotifications : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit LocalNotifications(LocalNotificationsDeps deps, QObject *parent = nullptr);
    ~LocalNotifications() override;

    QCoro::Task<> initialise(bool force = false);
    // A launch caused by tapping a notification.
    QCoro::Task<> handleNotificationLaunch();
    bool initialised() const { return bool(m_scheduler); }
    // Initialised, and the notification service answers.
    QCoro::Task<bool> areNotificationsAllowed();

    // The entries of the list text that are due now (after the stored user
    // is known, for the audience rules); the stored map is written back. An
    // error yields nothing and leaves the map as it was.
    QCoro::Task<QList<ConfiguredNotification>> filterConfiguredNotifications(QString listText);
    // Plans the configured notifications anew; runs after every applied
    // configuration.
    QCoro::Task<> scheduleConfiguredNotifications();
    void startScheduling();

    void onNotificationTap(int id, const QString &payload);
    // The identifier counts as shown: a one-off entry with it is not
    // scheduled again.
    void markNotificationShown(const std::optional<QString> &id);
    // The push facility's entry point while the application is in the
    // background; nothing on this desktop delivers push messages to it.
    void handleBackgroundPushMessage(const PushMessage &message);

    // Notifications still to come, by moment.
    QList<PendingNotification> pending() const;
    // The clock the schedule reads (tests move it).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Real seconds per second of the notification timeline.
    void setTimeScale(double scale);

Q_SIGNALS:
    // The user tapped one of our notifications.
    void notificationTapped();

private:
    LocalNotifier &notifier();
    QList<ConfiguredNotification> filterNow(const QString &listText);
    void scheduleNow(const QList<ConfiguredNotification> &records);
    QDateTime launchTime(const QDateTime &now) const;

    LocalNotificationsDeps m_deps;
    Clock m_clock;
    double m_timeScale = 1.0;
    std::shared_ptr<LocalNotifier> m_notifier;
    std::unique_ptr<NotificationScheduler> m_scheduler;
    TaskScope m_tasks;
};

} // namespace vesk
