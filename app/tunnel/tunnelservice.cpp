#include "app/tunnel/tunnelservice.h"

#include "app/tunnel/hostresolve.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/detach.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace vesk {

namespace {
const QString kGlobalModePref = QStringLiteral("globalMode");
const QString kDnsModePref = QStringLiteral("dnsMode");
constexpr int kStatusPollRounds = 30;

MethodChannel *tunnelChannel() { return MethodChannel::named(QString::fromLatin1(kTunnelChannelName)); }

// The failure of a "get_status" call, which its caller handles itself.
class TunnelStatusError : public std::runtime_error {
public:
    TunnelStatusError() : std::runtime_error("get_status failed") {}
};

// The runner's answer as the senders read it: "nothing" is none.
std::optional<QVariant> answerValue(const MethodResult &result) {
    if (!result.isValue() || !result.value.isValid() || result.value.isNull()) return std::nullopt;
    return result.value;
}
} // namespace

TunnelService::TunnelService(TunnelEnvironment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)) {}

// --- dependencies -------------------------------------------------------

std::shared_ptr<Preferences> TunnelService::prefs() {
    if (!m_prefs) m_prefs = ServiceRegistry::instance().get<Preferences>();
    return m_prefs;
}

std::shared_ptr<AnalyticsService> TunnelService::analytics() {
    if (!m_analytics) m_analytics = ServiceRegistry::instance().get<AnalyticsService>();
    return m_analytics;
}

bool TunnelService::analyticsHolds(const QString &key) {
    auto a = analytics();
    return a && a->hasDefaultParameter(key);
}

void TunnelService::setAnalyticsDefault(const QString &key, const QVariant &value) {
    if (auto a = analytics()) a->setDefaultEventParameters({{key, value}});
}

QString TunnelService::remoteConfig(const QString &key, const QString &fallback) const {
    if (!m_env.remoteConfigValue) return fallback;
    const std::optional<QString> v = m_env.remoteConfigValue(key);
    return v ? *v : fallback;
}

// --- state --------------------------------------------------------------

void TunnelService::loadModes() {
    if (m_modesLoaded) return;
    m_modesLoaded = true;
    if (auto p = prefs()) {
        m_globalModePref = p->boolValue(kGlobalModePref);
        m_dnsModePref = p->stringValue(kDnsModePref);
    }
    m_globalMode = m_globalModePref.value_or(true);
    m_dnsMode = m_dnsModePref.value_or(QStringLiteral("hide"));
}

bool TunnelService::currentGlobalMode() {
    loadModes();
    return m_globalMode;
}

QString TunnelService::currentDnsMode() {
    loadModes();
    return m_dnsMode;
}

void TunnelService::setTunneled(bool value) {
    if (value == m_tunneled && analyticsHolds(QStringLiteral("tunneled"))) return;
    m_tunneled = value;
    setAnalyticsDefault(QStringLiteral("tunneled"), value);
    if (!value) setConnectionState(0);
}

void TunnelService::setConnectionState(qint64 value) {
    if (value == m_connectionState && analyticsHolds(QStringLiteral("connected"))) return;
    m_connectionState = value;
    setAnalyticsDefault(QStringLiteral("connected"), value);
}

void TunnelService::setGlobalMode(bool value) {
    // The core library routes everything through the tunnel.
    if (coreLibraryPresent() && !value) value = true;
    if (value == currentGlobalMode() && analyticsHolds(QStringLiteral("global_mode"))) return;
    m_globalMode = value;
    if (auto p = prefs()) p->setValue(kGlobalModePref, value);
    setAnalyticsDefault(QStringLiteral("global_mode"), value);
    emit stateChanged();
}

void TunnelService::markConnected() {
    if (!m_tunneled) return;
    setConnectionState(1);
    emit stateChanged();
}

// --- core library -------------------------------------------------------

bool TunnelService::coreLibraryPresent() {
    if (!m_corePresent) {
        m_corePresent = m_env.coreLibraryPath.isEmpty() ? !coreLibraryMissing()
                                                        : QFileInfo::exists(m_env.coreLibraryPath);
    }
    return *m_corePresent;
}

QString TunnelService::coreLibraryFilePath() const {
    return m_env.coreLibraryPath.isEmpty() ? tunnelCoreLibraryPath() : m_env.coreLibraryPath;
}

bool TunnelService::bindTunnelInit(TunnelInitFn fn) {
    if (m_tunnelInitFn) return false;
    m_tunnelInitFn = fn;
    return true;
}

bool TunnelService::bindTunnelProperty(TunnelPropertyFn fn) {
    if (m_tunnelPropertyFn) return false;
    m_tunnelPropertyFn = fn;
    return true;
}

void TunnelService::completeReady() {
    if (m_ready) return;
    m_ready = true;
    emit readyCompleted();
}

QCoro::Task<> TunnelService::waitReady() {
    if (!m_ready) co_await qCoro(this, &TunnelService::readyCompleted);
}

// --- channel ------------------------------------------------------------

QCoro::Task<MethodResult> TunnelService::callChannel(QString method, StringArgs args) {
    MethodResult result = co_await tunnelChannel()->invoke(method, args);
    if (result.isError() && method != QLatin1String("get_status")) {
        // The echo names the method and the runner's error, never the arguments.
        QString text = result.code;
        if (!result.message.isEmpty()) text += QStringLiteral(": ") + result.message;
        detach(printToRunner(method + QStringLiteral(": ") + text));
    }
    co_return result;
}

QCoro::Task<std::optional<QVariant>> TunnelService::invokeTunnelChannel(QString method, StringArgs args) {
    const MethodResult result = co_await callChannel(method, std::move(args));
    if (!result.isValue() && method == QLatin1String("get_status")) throw TunnelStatusError();
    co_return answerValue(result);
}

QCoro::Task<> TunnelService::printToRunner(QString message) {
    // Straight on the channel: a failing echo is never echoed again.
    // (Arguments are built before the await: GCC 12 mishandles brace lists in co_await.)
    StringArgs args;
    args.insert(QStringLiteral("message"), message);
    try {
        co_await tunnelChannel()->invoke(QStringLiteral("print"), args);
    } catch (...) {
    }
}

QCoro::Task<> TunnelService::requestHelperAccess() { co_await invokeTunnelChannel(QStringLiteral("access")); }

QCoro::Task<> TunnelService::refreshTunnelState(bool notify, std::optional<bool> expected, bool confirm) {
    if (!coreLibraryPresent()) {
        bool failed = false;
        try {
            const std::optional<QVariant> answer = co_await invokeTunnelChannel(QStringLiteral("get_status"));
            if (answer && answer->typeId() != QMetaType::Bool) failed = true;
            else setTunneled(answer ? answer->toBool() : false);
        } catch (...) {
            failed = true;
        }
        if (failed && expected) setTunneled(*expected);
    } else if (expected) {
        setTunneled(*expected);
    }
    if (notify) emit stateChanged();
    if (confirm) {
        if (m_tunneled && m_connectionState == 0) setConnectionState(1);
        markConnected();
    }
}

QCoro::Task<bool> TunnelService::startTunnel(bool restart) {
    StringArgs options;
    if (!m_startOptionsSent) {
        options.insert(QStringLiteral("tlsMode"), remoteConfig(QStringLiteral("tls_mode"), {}));
        if (options.value(QStringLiteral("tlsMode")).isEmpty()) options.insert(QStringLiteral("tlsMode"), QStringLiteral("0"));
        options.insert(QStringLiteral("dnsMode"), currentDnsMode());
    }
    m_startOptionsSent = true;
    if (m_lastForceRoutingArgs.isEmpty()) co_await sendForceRouting();

    const MethodResult started = co_await callChannel(QStringLiteral("on"), options);
    if (started.isError()) {
        // The runner could not pass the start on (the helper is unreachable or
        // did not answer): the tunnel did not come up, whatever state the
        // polls would assume.
        if (!isTunnelConnected()) co_await stopTunnel();
        co_return false;
    }

    co_await refreshTunnelState(false, true);
    for (int round = 0; !m_tunneled && round < kStatusPollRounds; ++round) {
        co_await QCoro::sleepFor(m_env.pollInterval);
        co_await refreshTunnelState(false, true);
    }
    if (m_tunneled) {
        co_await sendForceRouting();
        if (restart) setConnectionState(1);
        emit stateChanged();
    }
    markConnected();
    if (!isTunnelConnected()) co_await stopTunnel();
    co_return isTunnelConnected();
}

QCoro::Task<> TunnelService::stopTunnel() {
    m_startOptionsSent = false;
    co_await invokeTunnelChannel(QStringLiteral("off"));
    co_await refreshTunnelState(false, false);
    for (int round = 0; m_tunneled && round < kStatusPollRounds; ++round) {
        co_await QCoro::sleepFor(m_env.pollInterval);
        co_await refreshTunnelState(false, false);
    }
    emit stateChanged();
}

QCoro::Task<> TunnelService::sendForceRouting() {
    if (coreLibraryPresent() && !currentGlobalMode()) setGlobalMode(true);
    m_lastForceRoutingArgs = StringArgs{{QStringLiteral("state"), currentGlobalMode() ? QStringLiteral("on") : QStringLiteral("off")}};
    co_await invokeTunnelChannel(QStringLiteral("set_force_routing"), m_lastForceRoutingArgs);
    if (!currentGlobalMode()) co_await sendSplitRules();
}

QCoro::Task<> TunnelService::sendSplitRules() {
    m_lastRulesArgs = StringArgs{{QStringLiteral("rules"), remoteConfig(QStringLiteral("split_tunnel_rules"), {})}};
    co_await invokeTunnelChannel(QStringLiteral("set_rules"), m_lastRulesArgs);
}

QCoro::Task<> TunnelService::sendCredentials() {
    if (m_env.currentUser) {
        const std::optional<TunnelUser> user = m_env.currentUser();
        const TunnelIdentity id = m_env.identity ? m_env.identity() : TunnelIdentity{};
        QString uid;
        if (user) uid = !user->name.isEmpty() ? user->name : user->uid;
        m_lastTokenArgs = StringArgs{{QStringLiteral("app"), id.app},
                                     {QStringLiteral("token"), user ? user->token : QString()},
                                     {QStringLiteral("uid"), uid},
                                     {QStringLiteral("device"), id.device},
                                     {QStringLiteral("version"), id.version}};
    }
    co_await invokeTunnelChannel(QStringLiteral("set_token"), m_lastTokenArgs);
}

namespace {
StringArgs hiveArgs(const std::optional<ServerNode> &node) {
    return StringArgs{{QStringLiteral("ip"), node ? node->ip.value_or(QString()) : QString()},
                      {QStringLiteral("port"), node ? node->port.value_or(QString()) : QString()},
                      {QStringLiteral("hive"), node ? node->host.value_or(QString()) : QString()},
                      {QStringLiteral("ipv6Enable"), node && node->ipv6Enabled ? QStringLiteral("on") : QStringLiteral("off")}};
}
} // namespace

QCoro::Task<> TunnelService::sendServerEndpoint(std::optional<ServerNode> node) {
    const bool wasTunneled = m_tunneled;
    // A running tunnel is stopped, and the stop awaited, before the new
    // endpoint goes out: the helper must not keep the old node, nor be
    // restarted before it has stopped.
    if (wasTunneled) co_await stopTunnel();

    if (m_env.selectedNode) m_lastHiveArgs = hiveArgs(m_env.selectedNode());

    if (node) {
        StringArgs given = hiveArgs(node);
        if (auto address = co_await resolveHostAddress(given.value(QStringLiteral("ip"))))
            given.insert(QStringLiteral("ip"), *address);
        co_await invokeTunnelChannel(QStringLiteral("set_hive"), given);
    }

    if (auto address = co_await resolveHostAddress(m_lastHiveArgs.value(QStringLiteral("ip"))))
        m_lastHiveArgs.insert(QStringLiteral("ip"), *address);
    co_await invokeTunnelChannel(QStringLiteral("set_hive"), m_lastHiveArgs);

    if (wasTunneled && !m_tunneled) co_await startTunnel(true);
}

QCoro::Task<std::optional<QString>> TunnelService::getTunnelVersion() {
    const std::optional<QVariant> answer = co_await invokeTunnelChannel(QStringLiteral("get_tunnel_version"));
    if (!answer) co_return std::nullopt;
    co_return answer->toString();
}

QCoro::Task<> TunnelService::changeRoutingMode(bool value) {
    setGlobalMode(value);
    co_await sendForceRouting();
    if (auto a = analytics()) a->logEvent(QStringLiteral("global_mode_change"), {{QStringLiteral("value"), value}});
}

// --- entry points -------------------------------------------------------

QCoro::Task<> refreshTunnelState(TunnelService &service, bool expected, bool confirm) {
    co_await service.refreshTunnelState(false, expected, confirm);
}

QCoro::Task<> stopTunnel(TunnelService &service) { co_await service.stopTunnel(); }

} // namespace vesk
