#include "app/content/localnotifications.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/content/notificationid.h"
#include "app/content/notificationtimeline.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appactivity.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/foundation/user.h"
#include "app/ui/urlopener.h"

#include <QPointer>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vesk {

namespace {
const QString kListKey = QStringLiteral("notification_list");
} // namespace

LocalNotifications::LocalNotifications(LocalNotificationsDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_clock([] { return QDateTime::currentDateTimeUtc(); }), m_tasks(m_deps.errors) {}

LocalNotifications::~LocalNotifications() = default;

LocalNotifier &LocalNotifications::notifier() {
    if (!m_notifier) {
        m_notifier = m_deps.makeNotifier();
        if (!m_notifier) throw std::runtime_error("no notifier for local notifications");
    }
    return *m_notifier;
}

QCoro::Task<> LocalNotifications::initialise(bool force) {
    if (m_scheduler) co_return;
    const bool agreed = m_deps.prefs.value(QStringLiteral("privacyPolicyAgreed")).toBool();
    if (!agreed && !force) co_return;
    try {
        LocalNotifier &shown = notifier();
        // Taking up the saved list arms what is still to come; a one-off
        // notification whose moment passed while no process ran is shown now.
        m_scheduler = std::make_unique<NotificationScheduler>(shown, m_deps.stateFile, [this] { return m_clock(); });
        if (!m_scheduler->restoreOutcome().ok()) logMessage(m_scheduler->restoreOutcome().error);
        connect(&shown, &LocalNotifier::tapped, this, &LocalNotifications::onNotificationTap);
        // Timers do not count time the machine slept: set them anew on return.
        connect(&m_deps.activity, &AppActivity::stateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_scheduler) m_scheduler->resume();
        });
    } catch (const std::exception &e) {
        // Left uninitialised: a later call tries again.
        logMessage(QStringLiteral("Local notifications could not be initialised: ") + QString::fromUtf8(e.what()));
    }
}

// The desktop's notification service hands a click to the connection that
// showed the notification; once that process has ended nobody receives it,
// and the service does not start the application for it. So no launch of
// this application is ever caused by a notification, and there is nothing
// to hand on.
QCoro::Task<> LocalNotifications::handleNotificationLaunch() { co_return; }

QCoro::Task<bool> LocalNotifications::areNotificationsAllowed() {
    if (!m_scheduler) co_return false;
    VESK_AWAIT_AS(const std::optional<bool> allowed, m_notifier->allowed());
    co_return allowed.value_or(false);
}

QCoro::Task<QList<ConfiguredNotification>> LocalNotifications::filterConfiguredNotifications(QString listText) {
    QPointer<LocalNotifications> self(this);
    // The audience rules ask about the stored user.
    VESK_AWAIT(m_deps.account.ready());
    if (!self) co_return {};
    co_return filterNow(listText);
}

QList<ConfiguredNotification> LocalNotifications::filterNow(const QString &listText) {
    NotificationFilterInputs inputs;
    inputs.appVersion = m_deps.context.version().value_or(QString());
    AccountController *account = &m_deps.account;
    inputs.matchesAudience = [account](const QVariant &tag) { return account->matchesAudienceTag(tag); };
    inputs.now = m_clock();
    NotificationFilterOutcome outcome = filterNotificationList(listText, readStoredNotifications(m_deps.prefs), inputs);
    if (outcome.error) {
        logMessage(QStringLiteral("Configured notifications skipped: ") + *outcome.error);
        return {};
    }
    writeStoredNotifications(m_deps.prefs, outcome.stored);
    return outcome.records;
}

QDateTime LocalNotifications::launchTime(const QDateTime &now) const {
    const std::optional<QString> text = m_deps.prefs.stringValue(QStringLiteral("appLaunchTime"));
    if (!text) return now;
    return readDateTimeText(*text).value_or(now);
}

void LocalNotifications::startScheduling() { m_tasks.start(scheduleConfiguredNotifications()); }

QCoro::Task<> LocalNotifications::scheduleConfiguredNotifications() {
    if (!m_deps.config.value(kListKey)) co_return;
    QPointer<LocalNotifications> self(this);
    VESK_AWAIT_AS(const bool allowed, areNotificationsAllowed());
    if (!self || !allowed) co_return;
    VESK_AWAIT(m_deps.account.ready());
    if (!self) co_return;
    // From here to the end nothing waits, so a run that starts meanwhile
    // sees the stored map as this one leaves it.
    const std::optional<QString> list = m_deps.config.value(kListKey);
    if (!list) co_return;
    scheduleNow(filterNow(*list));
}

void LocalNotifications::scheduleNow(const QList<ConfiguredNotification> &records) {
    const QDateTime now = m_clock();
    const QDateTime base = launchTime(now);

    // Delayed notifications are planned again from the same launch.
    OrderedMap stored = readStoredNotifications(m_deps.prefs);
    for (const auto &[key, delayed] : stored.entries()) {
        if (delayed.typeId() != QMetaType::Bool || !delayed.toBool()) continue;
        const qint64 id = readDecimalInteger(key).value_or(0);
        if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max()) m_scheduler->cancel(int(id));
    }

    for (const PlannedNotification &planned : planNotifications(records, base, now, m_timeScale)) {
        const ConfiguredNotification &record = planned.record;
        const qint64 id = record.notificationId;
        if (id < std::numeric_limits<int>::min() || id > std::numeric_limits<int>::max() || !planned.fireAt.isValid()) {
            logMessage(QStringLiteral("Notification %1 cannot be scheduled").arg(id));
            continue;
        }
        PendingNotification pending;
        pending.id = int(id);
        pending.title = record.title;
        pending.body = record.payload;
        pending.payload = record.url.value_or(QString());
        pending.fireAt = planned.fireAt;
        // A delayed one is planned again from the next launch; a one-off one
        // comes only this once.
        pending.showIfMissed = !record.delayed;
        const FileOutcome saved = m_scheduler->schedule(pending);
        if (!saved.ok()) logMessage(saved.error);
        if (record.delayed) continue;
        // Only now, scheduled, does a one-off entry count as done.
        stored = readStoredNotifications(m_deps.prefs);
        const QString key = storedNotificationKey(id);
        if (!stored.contains(key)) {
            stored.insert(key, false);
            writeStoredNotifications(m_deps.prefs, stored);
        }
        m_deps.analytics.logEvent(QStringLiteral("notification_show"), {{QStringLiteral("id"), id}, {QStringLiteral("title"), record.title}});
    }
}

void LocalNotifications::onNotificationTap(int id, const QString &payload) {
    if (payload.isEmpty()) return;
    emit notificationTapped();
    m_tasks.start([](UrlOpener *urls, AnalyticsService *analytics, int id, QString payload) -> QCoro::Task<> {
        // The address came with the configuration (through our own records,
        // never from the notification service).
        OpenUrlOptions options;
        options.origin = UrlOrigin::Config;
        VESK_AWAIT(urls->openUrl(payload, options));
        analytics->logEvent(QStringLiteral("notification_click"), {{QStringLiteral("id"), id}, {QStringLiteral("title"), id}});
    }(&m_deps.urls, &m_deps.analytics, id, payload));
}

void LocalNotifications::markNotificationShown(const std::optional<QString> &id) {
    if (!id || id->isEmpty()) return;
    OrderedMap stored = readStoredNotifications(m_deps.prefs);
    stored.insert(storedNotificationKey(notificationIdOf(*id)), false);
    writeStoredNotifications(m_deps.prefs, stored);
}

void LocalNotifications::handleBackgroundPushMessage(const PushMessage &message) {
    if (!message.hasNotification) return;
    markNotificationShown(jsonTextForm(message.data.value(QStringLiteral("id"))));
    m_deps.config.startRefresh();
}

QList<PendingNotification> LocalNotifications::pending() const {
    return m_scheduler ? m_scheduler->pending() : QList<PendingNotification>();
}

void LocalNotifications::setTimeScale(double scale) { m_timeScale = scale > 0 && std::isfinite(scale) ? scale : 1.0; }

} // namespace vesk
