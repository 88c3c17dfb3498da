/*
 * Keeps the tunnel's state and turns start, stop, routing and endpoint requests into commands on
 * the runner's channel. Commands pass through one call that echoes errors back to the runner,
 * while the echo itself goes straight out. Starting and stopping send their command and then poll
 * the status until the state settles or the rounds run out. The setters record state and mirror it
 * in analytics as default parameters. Routing and DNS modes are read from the preferences on first
 * use, and the last arguments of several commands are kept because later steps reuse them.
 */
#include "app/tunnel/tunnelservice.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/currentuser.h"
#include "app/foundation/logsink.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/preferences.h"
#include "app/foundation/signalwait.h"
#include "app/tunnel/hostresolve.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QPointer>

#include <stdexcept>

namespace vesk {

namespace {
const QString kGlobalModePref = QStringLiteral("globalMode");
const QString kDnsModePref = QStringLiteral("dnsMode");
// Counts the polls after the first immediate check: at the default interval of 500 ms, 30 rounds
// add about 15 seconds of pauses plus the time the answers take.
constexpr int kStatusPollRounds = 30;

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

// Apart from the options, the dependencies are kept as references, so they must outlive the
// service.
TunnelService::TunnelService(Preferences &prefs, AnalyticsService &analytics, AppContext &context, const CurrentUser &user,
                             const ConfigValues &config, MethodChannel &channel, const ErrorReporter &errors,
                             TunnelOptions options, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_analytics(analytics), m_context(context), m_user(user), m_config(config),
      m_channel(channel), m_options(std::move(options)), m_tasks(errors) {}

// The flag tells "no node is selected" from "never told": sendServerEndpoint rebuilds its
// arguments from the selection only once this has been called, even with none.
void TunnelService::setSelectedNode(std::optional<ServerNode> node) {
    m_selectionKnown = true;
    m_selection = std::move(node);
}

// --- dependencies -------------------------------------------------------

bool TunnelService::analyticsHolds(const QString &key) { return m_analytics.hasDefaultParameter(key); }

void TunnelService::setAnalyticsDefault(const QString &key, const QVariant &value) {
    m_analytics.setDefaultEventParameters({{key, value}});
}

QString TunnelService::remoteConfig(const QString &key, const QString &fallback) const {
    return m_config.value(key).value_or(fallback);
}

// --- state --------------------------------------------------------------

void TunnelService::loadModes() {
    if (m_modesLoaded) return;
    m_modesLoaded = true;
    m_globalModePref = m_prefs.boolValue(kGlobalModePref);
    m_dnsModePref = m_prefs.stringValue(kDnsModePref);
    // Without a stored choice everything is routed through the tunnel and the DNS mode is "hide".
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

// An unchanged value still goes through while analytics lacks the parameter, so the initial false
// gets reported too. Going down also resets the connection state, which keeps "connected" from
// outliving the tunnel. No signal is emitted here; callers do that once their whole change is
// made.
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
    // currentGlobalMode() also loads the stored modes, and it must run before the assignment
    // below: a first load after it would overwrite the new value.
    if (value == currentGlobalMode() && analyticsHolds(QStringLiteral("global_mode"))) return;
    m_globalMode = value;
    m_prefs.setValue(kGlobalModePref, value);
    setAnalyticsDefault(QStringLiteral("global_mode"), value);
    emit stateChanged();
}

void TunnelService::markConnected() {
    // Without a running tunnel this does nothing, so the connection state cannot be raised by this
    // call alone.
    if (!m_tunneled) return;
    setConnectionState(1);
    emit stateChanged();
}

// --- core library -------------------------------------------------------

bool TunnelService::coreLibraryPresent() {
    // The first answer is kept for the life of the service, so all later branches on the library
    // agree with each other.
    if (!m_corePresent) {
        m_corePresent = m_options.coreLibraryPath.isEmpty() ? !coreLibraryMissing()
                                                            : QFileInfo::exists(m_options.coreLibraryPath);
    }
    return *m_corePresent;
}

// Makes the same choice of path as coreLibraryPresent(), so the file that is opened is the one
// that was looked for.
QString TunnelService::coreLibraryFilePath() const {
    return m_options.coreLibraryPath.isEmpty() ? tunnelCoreLibraryPath() : m_options.coreLibraryPath;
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
    // Set before the signal, so a waiter resumed by it already sees isReady() as true.
    m_ready = true;
    emit readyCompleted();
}

QCoro::Task<> TunnelService::waitReady() {
    // The signal is emitted only once, so waiting for it after the fact would never end; the flag
    // covers late callers.
    if (!m_ready) co_await untilSignal(this, &TunnelService::readyCompleted);
}

// --- channel ------------------------------------------------------------

QCoro::Task<MethodResult> TunnelService::callChannel(QString method, StringArgs args) {
    VESK_AWAIT_AS(MethodResult result, m_channel.invoke(method, args));
    // A failed status question is left out of the echo because it is asked repeatedly while
    // polling and its caller deals with the failure.
    if (result.isError() && method != QLatin1String("get_status")) {
        // The echo names the method and the runner's error, never the arguments.
        QString text = result.code;
        if (!result.message.isEmpty()) text += QStringLiteral(": ") + result.message;
        // The echo runs as a task of its own, so the caller gets the result without waiting for
        // it.
        m_tasks.start(printToRunner(method + QStringLiteral(": ") + text));
    }
    co_return result;
}

QCoro::Task<std::optional<QVariant>> TunnelService::invokeTunnelChannel(QString method, StringArgs args) {
    const MethodResult result = co_await callChannel(method, std::move(args));
    // A status failure has to differ from an empty answer here; for other methods both come back
    // as none.
    if (!result.isValue() && method == QLatin1String("get_status")) throw TunnelStatusError();
    co_return answerValue(result);
}

QCoro::Task<> TunnelService::printToRunner(QString message) {
    // Straight on the channel: a failing echo is never echoed again.
    // (Arguments are built before the await: GCC 12 mishandles brace lists in co_await.)
    StringArgs args;
    args.insert(QStringLiteral("message"), message);
    try {
        VESK_AWAIT(m_channel.invoke(QStringLiteral("print"), args));
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Echo to the runner failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> TunnelService::requestHelperAccess() { co_await invokeTunnelChannel(QStringLiteral("access")); }

// Asks the runner for the tunnel state. The expected value is used only when the question stays
// unanswered: with true expected, a failed call sets the tunnel up, but a plain false answer still
// sets it down. Without an expected value an unanswered question changes nothing.
QCoro::Task<> TunnelService::refreshTunnelState(bool notify, std::optional<bool> expected, bool confirm) {
    // The helper is asked with or without the core library: a tunnel that a
    // helper acknowledged but did not bring up must not pass for a running
    // one. Only a boolean answer decides: a runner that cannot say (a failed
    // call, a helper that did not answer in time and left the answer empty, a
    // value that is no boolean) leaves the expected state standing, so one
    // stalled question never takes a running tunnel for a stopped one.
    bool unknown = false;
    try {
        const std::optional<QVariant> answer = co_await invokeTunnelChannel(QStringLiteral("get_status"));
        // A null or non-boolean answer is handled like a failed call; text such as "true" is not
        // converted.
        if (answer && answer->typeId() == QMetaType::Bool) setTunneled(answer->toBool());
        else unknown = true;
    } catch (const std::exception &) {
        unknown = true;
    }
    if (unknown && expected) setTunneled(*expected);
    if (notify) emit stateChanged();
    if (confirm) {
        if (m_tunneled && m_connectionState == 0) setConnectionState(1);
        markConnected();
    }
}

// Sends the start, polls until the tunnel is up, then sends the routing again and marks the
// connection. Since the polls expect true, an unanswered status ends the waiting as a success;
// only repeated false answers use up the rounds. A tunnel that is not connected at the end is
// stopped, so a failed start leaves no half-started one behind.
QCoro::Task<bool> TunnelService::startTunnel(bool restart) {
    StringArgs options;
    // The TLS and DNS options go out with the first start after a stop; a repeated start without a
    // stop between sends an empty set. An unset or empty tls_mode is sent as "0".
    if (!m_startOptionsSent) {
        options.insert(QStringLiteral("tlsMode"), remoteConfig(QStringLiteral("tls_mode"), {}));
        if (options.value(QStringLiteral("tlsMode")).isEmpty()) options.insert(QStringLiteral("tlsMode"), QStringLiteral("0"));
        options.insert(QStringLiteral("dnsMode"), currentDnsMode());
    }
    m_startOptionsSent = true;
    // The runner gets a routing mode before the first start; once one has been sent, this step is
    // skipped and the send after the tunnel is up suffices.
    if (m_lastForceRoutingArgs.isEmpty()) co_await sendForceRouting();

    // Uses callChannel because invokeTunnelChannel would turn an error into none, which looks the
    // same as an empty answer. On an error a tunnel that is already connected is left running,
    // though the result is still false.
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
        co_await pauseFor(*this, m_options.pollInterval);
        co_await refreshTunnelState(false, true);
    }
    if (m_tunneled) {
        co_await sendForceRouting();
        // On a restart the state is raised before the signal, so listeners see the tunnel up and
        // connected together. On a first start the state may still be 0 at this signal, and
        // markConnected() below sends another.
        if (restart) setConnectionState(1);
        emit stateChanged();
    }
    markConnected();
    if (!isTunnelConnected()) co_await stopTunnel();
    co_return isTunnelConnected();
}

// Clearing the flag makes the next start send its options again. The polls expect false, so an
// unanswered status counts as stopped. If the runner still answers true after the last round, the
// tunneled state stays true, and callers have to check it.
QCoro::Task<> TunnelService::stopTunnel() {
    m_startOptionsSent = false;
    co_await invokeTunnelChannel(QStringLiteral("off"));
    co_await refreshTunnelState(false, false);
    for (int round = 0; m_tunneled && round < kStatusPollRounds; ++round) {
        co_await pauseFor(*this, m_options.pollInterval);
        co_await refreshTunnelState(false, false);
    }
    emit stateChanged();
}

QCoro::Task<> TunnelService::sendForceRouting() {
    // With the core library present a stored split mode is corrected first, which also saves the
    // preference and tells listeners, so "off" is not sent in that case.
    if (coreLibraryPresent() && !currentGlobalMode()) setGlobalMode(true);
    m_lastForceRoutingArgs = StringArgs{{QStringLiteral("state"), currentGlobalMode() ? QStringLiteral("on") : QStringLiteral("off")}};
    co_await invokeTunnelChannel(QStringLiteral("set_force_routing"), m_lastForceRoutingArgs);
    // The split rules go out only after force routing was switched off; in global mode they are
    // not sent.
    if (!currentGlobalMode()) co_await sendSplitRules();
}

QCoro::Task<> TunnelService::sendSplitRules() {
    // With no rules configured an empty text is sent, and the command is not skipped.
    m_lastRulesArgs = StringArgs{{QStringLiteral("rules"), remoteConfig(QStringLiteral("split_tunnel_rules"), {})}};
    co_await invokeTunnelChannel(QStringLiteral("set_rules"), m_lastRulesArgs);
}

QCoro::Task<> TunnelService::sendCredentials() {
    {
        // The entry called "uid" carries the user's name when there is one and falls back to the
        // uid only when the name is empty.
        const QString uid = !m_user.name().isEmpty() ? m_user.name() : m_user.uid();
        m_lastTokenArgs = StringArgs{{QStringLiteral("app"), m_context.app()},
                                     {QStringLiteral("token"), m_user.token()},
                                     {QStringLiteral("uid"), uid},
                                     {QStringLiteral("device"), m_context.device()},
                                     {QStringLiteral("version"), m_context.version().value_or(QString())}};
    }
    co_await invokeTunnelChannel(QStringLiteral("set_token"), m_lastTokenArgs);
}

namespace {
// No node gives empty ip, port and hive with ipv6Enable "off", so the four keys are present in
// either case.
StringArgs hiveArgs(const std::optional<ServerNode> &node) {
    return StringArgs{{QStringLiteral("ip"), node ? node->ip.value_or(QString()) : QString()},
                      {QStringLiteral("port"), node ? node->port.value_or(QString()) : QString()},
                      {QStringLiteral("hive"), node ? node->host.value_or(QString()) : QString()},
                      {QStringLiteral("ipv6Enable"), node && node->ipv6Enabled ? QStringLiteral("on") : QStringLiteral("off")}};
}
} // namespace

// Replaces the endpoint in a fixed order: stop a running tunnel, send the given node if there is
// one, send the selection's arguments, then start again. The selection goes last, so its set_hive
// is the one that follows any given node.
QCoro::Task<> TunnelService::sendServerEndpoint(std::optional<ServerNode> node) {
    const bool wasTunneled = m_tunneled;
    // A running tunnel is stopped, and the stop awaited, before the new
    // endpoint goes out: the helper must not keep the old node, nor be
    // restarted before it has stopped.
    if (wasTunneled) co_await stopTunnel();

    // Built after the stop was awaited, so a selection changed in the meantime is the one used. If
    // no selection was ever reported, the previous arguments are kept and sent again.
    if (m_selectionKnown) m_lastHiveArgs = hiveArgs(m_selection);

    if (node) {
        StringArgs given = hiveArgs(node);
        // A host name in the ip field is replaced by its numeric address. If the lookup fails or
        // the field is empty, the original text is sent unchanged.
        if (auto address = co_await resolveHostAddress(given.value(QStringLiteral("ip"))))
            given.insert(QStringLiteral("ip"), *address);
        co_await invokeTunnelChannel(QStringLiteral("set_hive"), given);
    }

    if (auto address = co_await resolveHostAddress(m_lastHiveArgs.value(QStringLiteral("ip"))))
        m_lastHiveArgs.insert(QStringLiteral("ip"), *address);
    co_await invokeTunnelChannel(QStringLiteral("set_hive"), m_lastHiveArgs);

    // Restarts only what was running before and has really stopped; a stop that ran out of rounds
    // leaves the tunneled state true and no start is sent.
    if (wasTunneled && !m_tunneled) co_await startTunnel(true);
}

QCoro::Task<std::optional<QString>> TunnelService::getTunnelVersion() {
    const std::optional<QVariant> answer = co_await invokeTunnelChannel(QStringLiteral("get_tunnel_version"));
    if (!answer) co_return std::nullopt;
    co_return answer->toString();
}

QCoro::Task<> TunnelService::changeRoutingMode(bool value) {
    // Must come before the send, which reads the mode from the service and not from the argument.
    setGlobalMode(value);
    co_await sendForceRouting();
    m_analytics.logEvent(QStringLiteral("global_mode_change"), {{QStringLiteral("value"), value}});
}

} // namespace vesk
