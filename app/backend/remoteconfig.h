#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class ApiClient;

// The backend's configuration: the "const"."kv" text map, the update block and
// what this subsystem derives from them.
class RemoteConfig : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool appReviewSwitch READ appReviewSwitch NOTIFY applied)
    Q_PROPERTY(QString officialWebDomain READ officialWebDomain NOTIFY applied)
public:
    static RemoteConfig &instance();

    // A value of "const"."kv": none when missing or null.
    std::optional<QString> value(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QHash<QString, std::optional<QString>> configValues() const { return m_values; }
    QVariantMap updateInfo() const { return m_updateInfo; }
    void setUpdating(bool updating) { m_updateInfo.insert(QStringLiteral("isUpdating"), updating); }
    bool appReviewSwitch() const { return m_appReviewSwitch; }
    QString officialWebDomain() const { return m_officialWebDomain; }
    int configInterval() const { return m_configInterval; }
    bool timerRunning() const { return m_timer && m_timer->isActive(); }

    // What an applied configuration sets off in other subsystems; each is
    // optional and filled in by its owner.
    struct Hooks {
        std::function<void()> buildMenus;
        // Translations, advertisements and region names for a language, and the
        // listeners of the localisation holder; only with a screen context.
        std::function<void(const QString &lang)> refreshDependents;
        std::function<QCoro::Task<>()> scheduleNotifications;
    };
    Hooks &hooks() { return m_hooks; }

    // Written only by the apply and the scheduler below.
    void setValues(QHash<QString, std::optional<QString>> values) { m_values = std::move(values); }
    void setUpdateInfo(QVariantMap info) { m_updateInfo = std::move(info); }
    void setDerived(bool appReviewSwitch, QString officialWebDomain) {
        m_appReviewSwitch = appReviewSwitch;
        m_officialWebDomain = std::move(officialWebDomain);
    }
    void setConfigInterval(int minutes) { m_configInterval = minutes; }
    // Cancels the running timer and starts a new periodic one.
    void restartTimer(std::chrono::milliseconds period, std::function<void()> tick);
    void notifyApplied() { emit applied(); }

    // Back to the first-start state (tests).
    void reset();

Q_SIGNALS:
    void applied();

private:
    RemoteConfig() = default;

    QHash<QString, std::optional<QString>> m_values;
    QVariantMap m_updateInfo;
    bool m_appReviewSwitch = false;
    QString m_officialWebDomain;
    int m_configInterval = 0;
    std::unique_ptr<QTimer> m_timer;
    Hooks m_hooks;
};

struct RefreshConfigOptions {
    bool awaitNotifications = false;
    bool useServerTime = false;
    std::optional<bool> useCachedOnError;
    std::optional<QString> base;
    std::optional<std::chrono::microseconds> maxAge;
    QString state;
};

struct ApplyConfigOptions {
    bool awaitNotifications = false;
    std::optional<QString> lang;
};

// None when it did nothing or succeeded; the error when the refresh failed.
QCoro::Task<std::optional<QString>> refreshRemoteConfig(RefreshConfigOptions options = {});
// The configuration answer; throws on an error answer or a failed request.
QCoro::Task<QVariantMap> fetchServerConfig(ApiClient &api, QString base, std::optional<bool> useCachedOnError, QString state);
QCoro::Task<> applyRemoteConfig(QVariantMap answer, ApplyConfigOptions options = {});
bool isConfigSwitchOn(const QString &key);
void scheduleNextConfig();
void startConfigRefreshTimer();
void mergeConfigHostLists();
void applySessionTimeout();

} // namespace vesk
