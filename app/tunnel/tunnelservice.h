#pragma once
#include "app/foundation/taskscope.h"
#include "app/tunnel/servernode.h"
#include "app/tunnel/tunnelcore.h"
#include "app/tunnel/tunnelenvironment.h"
#include "platform/methodchannel.h"
#include "platform/stringargs.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace vesk {

class AnalyticsService;
class AppContext;
class ConfigValues;
class CurrentUser;
class Preferences;

inline constexpr const char *kTunnelChannelName = "com.trevanta.app/vpn";

// The one object that knows whether the tunnel is up and that sends every
// tunnel command to the runner. Listeners are told of changes through
// stateChanged.
class TunnelService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool tunneled READ tunneled NOTIFY stateChanged)
    Q_PROPERTY(qint64 connectionState READ connectionState NOTIFY stateChanged)
    Q_PROPERTY(bool globalMode READ currentGlobalMode NOTIFY stateChanged)
    Q_PROPERTY(QString dnsMode READ currentDnsMode NOTIFY stateChanged)
public:
    using TunnelInitFn = void (*)(const char *, const char *, const char *, const char *, const char *);
    using TunnelPropertyFn = const char *(*)(const char *);

    TunnelService(Preferences &prefs, AnalyticsService &analytics, AppContext &context, const CurrentUser &user,
                  const ConfigValues &config, MethodChannel &channel, const ErrorReporter &errors,
                  TunnelOptions options = {}, QObject *parent = nullptr);

    AppContext &context() const { return m_context; }
    const TunnelOptions &options() const { return m_options; }
    // The node the selection holds now; "set_hive" sends it (none: no selection).
    void setSelectedNode(std::optional<ServerNode> node);

    // --- state
    bool tunneled() const { return m_tunneled; }
    qint64 connectionState() const { return m_connectionState; }
    bool isTunnelConnected() const { return m_tunneled && m_connectionState > 0; }
    bool currentGlobalMode();
    QString currentDnsMode();
    bool startOptionsSent() const { return m_startOptionsSent; }
    StringArgs lastTokenArgs() const { return m_lastTokenArgs; }
    StringArgs lastHiveArgs() const { return m_lastHiveArgs; }
    StringArgs lastForceRoutingArgs() const { return m_lastForceRoutingArgs; }
    StringArgs lastRulesArgs() const { return m_lastRulesArgs; }

    void setTunneled(bool value);
    void setConnectionState(qint64 value);
    void setGlobalMode(bool value);
    void markConnected();

    // --- core library
    // Whether the core library file was there when first looked for.
    bool coreLibraryPresent();
    QString coreLibraryFilePath() const;
    TunnelInitFn tunnelInitFn() const { return m_tunnelInitFn; }
    TunnelPropertyFn tunnelPropertyFn() const { return m_tunnelPropertyFn; }
    // Each function is bound at most once; a second binding is refused with false.
    bool bindTunnelInit(TunnelInitFn fn);
    bool bindTunnelProperty(TunnelPropertyFn fn);

    QString securityVersion() const { return m_securityVersion; }
    void setSecurityVersion(const QString &v) { m_securityVersion = v; }
    QString sign() const { return m_sign; }
    void setSign(const QString &v) { m_sign = v; }

    // The one-shot signal that the start-up initialisation has finished.
    bool isReady() const { return m_ready; }
    void completeReady();
    QCoro::Task<> waitReady();

    // --- channel
    // The runner's answer, or none for "nothing" and for any failure. A
    // platform error is echoed to the runner; only "get_status" throws its
    // failure on.
    QCoro::Task<std::optional<QVariant>> invokeTunnelChannel(QString method, StringArgs args = {});
    QCoro::Task<> printToRunner(QString message);
    QCoro::Task<> requestHelperAccess();
    QCoro::Task<> refreshTunnelState(bool notify = false, std::optional<bool> expected = std::nullopt, bool confirm = false);
    // True when the tunnel ended up connected. A start the runner refused
    // with a platform error is a failed start.
    QCoro::Task<bool> startTunnel(bool restart = false);
    QCoro::Task<> stopTunnel();
    QCoro::Task<> sendForceRouting();
    QCoro::Task<> sendSplitRules();
    QCoro::Task<> sendCredentials();
    QCoro::Task<> sendServerEndpoint(std::optional<ServerNode> node = std::nullopt);
    QCoro::Task<std::optional<QString>> getTunnelVersion();
    QCoro::Task<> changeRoutingMode(bool value);

Q_SIGNALS:
    void stateChanged();
    void readyCompleted();

private:
    bool analyticsHolds(const QString &key);
    void setAnalyticsDefault(const QString &key, const QVariant &value);
    void loadModes();
    QString remoteConfig(const QString &key, const QString &fallback) const;
    QCoro::Task<MethodResult> callChannel(QString method, StringArgs args);

    Preferences &m_prefs;
    AnalyticsService &m_analytics;
    AppContext &m_context;
    const CurrentUser &m_user;
    const ConfigValues &m_config;
    MethodChannel &m_channel;
    TunnelOptions m_options;
    TaskScope m_tasks;
    bool m_selectionKnown = false;
    std::optional<ServerNode> m_selection;
    QString m_securityVersion;
    QString m_sign;
    bool m_ready = false;
    bool m_tunneled = false;
    qint64 m_connectionState = 0;
    bool m_modesLoaded = false;
    std::optional<bool> m_globalModePref;
    std::optional<QString> m_dnsModePref;
    bool m_globalMode = true;
    StringArgs m_lastTokenArgs;
    StringArgs m_lastHiveArgs;
    StringArgs m_lastForceRoutingArgs;
    StringArgs m_lastRulesArgs;
    bool m_startOptionsSent = false;
    QString m_dnsMode;
    std::optional<bool> m_corePresent;
    TunnelInitFn m_tunnelInitFn = nullptr;
    TunnelPropertyFn m_tunnelPropertyFn = nullptr;
};

} // namespace vesk
