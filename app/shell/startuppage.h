#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace vesk {

class AccessListController;
class AccountController;
class AdOverlay;
class ApiClient;
class AppContext;
class BrandAssets;
class DeploymentSettings;
class DialogService;
class HostDiscovery;
class HostRecheck;
class HostState;
class LocalNotifications;
class LocalisationController;
class MinimalStart;
class NodeController;
class Preferences;
class RemoteConfig;
class SecureValueStore;
class TrayMenu;
class Translations;
class TunnelService;
class UrlOpener;
class WindowManager;

struct StartupPageDeps {
    const DeploymentSettings &settings;
    Preferences &prefs;
    SecureValueStore &secure;
    AppContext &context;
    AccountController &account;
    AccessListController &orders;
    NodeController &nodes;
    TunnelService &tunnel;
    HostState &hosts;
    HostDiscovery &discovery;
    HostRecheck &recheck;
    RemoteConfig &config;
    Translations &translations;
    DialogService &dialogs;
    UrlOpener &urls;
    const LocalisationController &l10n;
    LocalNotifications &notifications;
    BrandAssets &brand;
    AdOverlay &ads;
    MinimalStart &start;
    TrayMenu &tray;
    WindowManager &window;
    const ErrorReporter &errors;
    QString supportFolder; // the application-support folder; empty when the platform gave none
    ApiClient &api;
};

// The state of the start screen: the brand logo, six steps of progress and
// the error that stopped start-up. It runs the initial load in three phases.
class StartupPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The start route builds its state.")
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(int progressStep READ progressStep NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
public:
    static constexpr int kSteps = 6;

    explicit StartupPageState(StartupPageDeps deps, QObject *parent = nullptr);
    ~StartupPageState() override;

    QString logo() const { return m_logo; }
    int progressStep() const { return m_progressStep; }
    double fraction() const { return m_progressStep < kSteps ? double(m_progressStep) / kSteps : 1.0; }
    QString percent() const;
    QString errorText() const { return m_errorText.value_or(QString()); }
    bool failed() const { return m_errorText.has_value(); }
    bool mounted() const { return m_mounted; }

    // The view calls this once it is built; the first phase starts once the
    // window has drawn it.
    Q_INVOKABLE void firstFrame();
    // After a failure: start again from phase 1, or leave.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void quit();
    // The view goes away; work already started runs on without it.
    Q_INVOKABLE void unmount();

    void advanceStartupProgress();
    void setErrorText(const QString &text);

    // The three phases.
    QCoro::Task<> beginStartupFlow();
    QCoro::Task<> loadInitialData(std::optional<QVariantList> failures = std::nullopt);
    QCoro::Task<> finishStartupFlow(QVariantList failures);

    QCoro::Task<> showLaunchAd();

Q_SIGNALS:
    void changed();
    void hostListsLoaded();

private:
    QCoro::Task<> waitHostLists();
    QCoro::Task<> privacyConsent(QVariantList failures);
    QCoro::Task<> cleanUpAfterStart();
    void stopTunnelOnce();

    StartupPageDeps m_deps;
    TaskScope m_tasks;
    QString m_logo;
    int m_progressStep = 0;
    std::optional<QString> m_errorText;
    bool m_mounted = true;
    bool m_started = false;
    bool m_hostListsLoaded = false;
    bool m_finished = false;
    bool m_consentOpen = false;
    bool m_tunnelStopSent = false;
};

// The start screen's wait for the ads before the "launch" ad.
constexpr std::chrono::seconds kLaunchAdWait{60};
// Shows the "launch" ad once the ads are known (or the wait ran out), when
// the privacy policy was agreed.
QCoro::Task<> showLaunchAdOnceKnown(Preferences &prefs, AdOverlay &ads);

// Deletes a file, trying again a second later up to `retries` more times.
QCoro::Task<> deleteFileWithRetries(QString file, int retries = 5);
// The legacy file of an app word, or none when the word could name a path
// outside its folder.
std::optional<QString> legacyFileName(const QString &app);

} // namespace vesk
