#pragma once
#include "app/foundation/configvalues.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace vesk {

class AnalyticsService;
class ApiClient;
class AppActivity;
class AppContext;
class HostState;
class Preferences;
class SecureValueStore;

struct RefreshConfigOptions {
    bool useServerTime = false;
    std::optional<bool> useCachedOnError;
    std::optional<QString> base;
    std::optional<std::chrono::microseconds> maxAge;
    QString state;
};

struct ApplyConfigOptions {
    std::optional<QString> lang;
};

// The backend's configuration: the "const"."kv" text map, the update block and
// what this subsystem derives from them.
class RemoteConfig : public QObject, public ConfigValues {
    Q_OBJECT
    Q_PROPERTY(bool appReviewSwitch READ appReviewSwitch NOTIFY applied)
    Q_PROPERTY(QString officialWebDomain READ officialWebDomain NOTIFY applied)
public:
    RemoteConfig(ApiClient &api, HostState &hosts, AppContext &context, SecureValueStore &secure, Preferences &prefs,
                 AnalyticsService &analytics, const AppActivity &activity, const ErrorReporter &errors, QObject *parent = nullptr);

    // A value of "const"."kv": none when missing or null.
    std::optional<QString> value(const QString &key) const override;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QHash<QString, std::optional<QString>> configValues() const { return m_values; }
    QVariantMap updateInfo() const { return m_updateInfo; }
    void setUpdating(bool updating) { m_updateInfo.insert(QStringLiteral("isUpdating"), updating); }
    bool appReviewSwitch() const { return m_appReviewSwitch; }
    QString officialWebDomain() const { return m_officialWebDomain; }
    int configInterval() const { return m_configInterval; }
    bool timerRunning() const { return m_timer.isActive(); }

    // None when it did nothing or succeeded; the error when the refresh failed.
    QCoro::Task<std::optional<QString>> refresh(RefreshConfigOptions options = {});
    // refresh() without waiting.
    void startRefresh(RefreshConfigOptions options = {});
    // The configuration answer; throws on an error answer or a failed request.
    QCoro::Task<QVariantMap> fetchServerConfig(QString base, std::optional<bool> useCachedOnError, QString state);
    void apply(const QVariantMap &answer, ApplyConfigOptions options = {});

    // A version switch of the configuration: its "status" is on and an entry
    // for this channel, platform or bundle names "all" or this version.
    bool isSwitchOn(const QString &key) const;
    // When the configuration is next due, kept in the preference "nextConfig".
    void scheduleNextConfig();
    // The global 60-second tick that refreshes a configuration older than its interval.
    void startRefreshTimer();
    void mergeConfigHostLists();
    void applySessionTimeout();

    // Back to the first-start state (tests).
    void reset();

Q_SIGNALS:
    // A configuration was applied (menus and other readers follow it).
    void applied();
    // With a backend host settled, what the configuration of a language
    // names again: translations, advertisements, region names and the
    // localisation holder's listeners.
    void dependentsStale(const QString &lang);

private:
    ApiClient &m_api;
    HostState &m_hosts;
    AppContext &m_context;
    SecureValueStore &m_secure;
    Preferences &m_prefs;
    AnalyticsService &m_analytics;
    // The request tells the backend whether the user is at the application.
    const AppActivity &m_activity;
    QHash<QString, std::optional<QString>> m_values;
    QVariantMap m_updateInfo;
    bool m_appReviewSwitch = false;
    QString m_officialWebDomain;
    int m_configInterval = 0;
    QTimer m_timer;
    TaskScope m_tasks;
};

} // namespace vesk
