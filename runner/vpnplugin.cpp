/*
 * Answers the application's VPN method calls by forwarding them to the privileged helper, and puts
 * the tunnel back after the helper was lost or replaced. handleMethodCall stores the arguments and
 * hands an operation to forward, which gets the shared connection from obtainHelperProxy, sends,
 * and arms a time-out. The stored arguments and m_vpnOn are what restoreTunnelState replays.
 * Callbacks hold the plugin through a QPointer and test it first, because an answer can arrive
 * after the plugin is gone.
 */
#include "runner/vpnplugin.h"

#include <QTimer>


namespace vesk {

namespace {
// A missing key, or a null text, reads as none.
std::optional<QString> read(const StringArgs &args, const char *key) {
    const QString k = QLatin1String(key);
    if (!args.contains(k)) return std::nullopt;
    const QString v = args.value(k);
    // An empty but non-null text still counts as present, so a required argument may be empty and
    // the call is forwarded all the same.
    if (v.isNull()) return std::nullopt;
    return v;
}

QString orText(const std::optional<QString> &field, const QString &fallback = QString(QLatin1String(""))) {
    return field ? *field : fallback;
}
} // namespace

VPNPlugin::VPNPlugin(HelperEnvironment env, QObject *parent)
    : QObject(parent), m_env(std::move(env)), m_client(new HelperClient(m_env, this)) {
    // Taken back from the client so that the library path, installer, print function and timings
    // used here are the ones it reports.
    m_env = m_client->environment();
    QPointer<VPNPlugin> self(this);
    m_client->setInterruptionHandler([self](HelperConnection *proxy) {
        // A connection that has been replaced no longer equals m_remote, so its interruption
        // starts no restore.
        if (self && proxy && proxy == self->m_remote) self->onConnectionInterrupted();
    });
    // A connection that can no longer reach the helper is dropped, so the
    // next forwarded call connects again instead of waiting out its time-out.
    m_client->setInvalidationHandler([self](HelperConnection *proxy) {
        if (!self || !proxy) return;
        if (proxy == self->m_remote) self->m_remote = nullptr;
        // Deletion is deferred because this handler may be running inside a call of that same
        // connection.
        proxy->deleteLater();
    });
}

VPNPlugin *VPNPlugin::registerWithChannel(MethodChannel *channel, HelperEnvironment env) {
    // As the channel's child the plugin lives until the channel is destroyed, which is why the
    // handler below can hold a plain pointer.
    auto *plugin = new VPNPlugin(std::move(env), channel);
    channel->setHandler([plugin](const QString &method, const StringArgs &args, MethodReplyPtr result) {
        plugin->handleMethodCall(method, args, std::move(result));
    });
    return plugin;
}

void VPNPlugin::handleMethodCall(const QString &method, const StringArgs &args, MethodReplyPtr result) {
    const QString &dylib = m_env.dylib;
    if (method == QLatin1String("print")) {
        m_env.print(orText(read(args, "message")));
        result->success();
    } else if (method == QLatin1String("access")) {
        forward({method, helper_op::access, {dylib}}, result);
    } else if (method == QLatin1String("init")) {
        // Stored before anything is sent, so the values are there for a later restore even when
        // this call fails.
        m_deviceApp = read(args, "app");
        m_deviceName = read(args, "device_name");
        m_deviceBrand = read(args, "device_brand");
        m_deviceModel = read(args, "device_model");
        m_deviceOsVersion = read(args, "device_os_version");
        forward({method, helper_op::tunnelInit,
                 {dylib, orText(m_deviceApp), orText(m_deviceName), orText(m_deviceBrand), orText(m_deviceModel),
                  orText(m_deviceOsVersion)}},
                result);
    } else if (method == QLatin1String("get_tunnel_version")) {
        forward({method, helper_op::getTunnelVersion, {dylib}}, result);
    } else if (method == QLatin1String("get_status")) {
        // A question only: it never installs the helper (nor asks the
        // administrator) before the user has asked for access.
        forward({method, helper_op::getStatus, {dylib}, false}, result);
    } else if (method == QLatin1String("on")) {
        // Records what the user asked for, not what the helper has achieved. It is set before the
        // answer so that a helper lost in between is still brought back to a running tunnel.
        m_vpnOn = true;
        m_tlsMode = read(args, "tlsMode");
        forward({method, helper_op::iosOn, {dylib, orText(m_tlsMode, QStringLiteral("0"))}}, result);
    } else if (method == QLatin1String("off")) {
        // Cleared before sending, so a restore already under way finds it false and does not start
        // the tunnel again.
        m_vpnOn = false;
        forward({method, helper_op::iosOff, {dylib}}, result);
    } else if (method == QLatin1String("set_hive")) {
        m_ip = read(args, "ip");
        m_port = read(args, "port");
        m_hive = read(args, "hive");
        m_ipv6Enable = read(args, "ipv6Enable");
        // An incomplete call is answered with success and nothing is sent. The fields have been
        // overwritten by then: a call without "port" leaves m_port empty, and restoreTunnelState
        // sends nothing until a complete set_hive arrives.
        if (!m_ip || !m_port || !m_hive) return result->success();
        forward({method, helper_op::setHive, {dylib, *m_ip, *m_port, *m_hive, orText(m_ipv6Enable, QStringLiteral("off"))}}, result);
    } else if (method == QLatin1String("set_token")) {
        m_app = read(args, "app");
        m_uid = read(args, "uid");
        m_token = read(args, "token");
        m_device = read(args, "device");
        m_version = read(args, "version");
        // As with set_hive, one missing value means no forwarding now and no restore later.
        if (!m_app || !m_uid || !m_token || !m_device || !m_version) return result->success();
        forward({method, helper_op::setToken, {dylib, *m_app, *m_uid, *m_token, *m_device, *m_version}}, result);
    } else if (method == QLatin1String("set_force_routing")) {
        m_state = read(args, "state");
        // With no state stored, a restore falls back to "on".
        if (!m_state) return result->success();
        forward({method, helper_op::setForce, {dylib, *m_state}}, result);
    } else if (method == QLatin1String("set_rules")) {
        m_rules = read(args, "rules");
        if (!m_rules) return result->success();
        forward({method, helper_op::setRule, {dylib, *m_rules}}, result);
    } else {
        result->notImplemented();
    }
}

void VPNPlugin::forward(Forward call, MethodReplyPtr result) {
    QPointer<VPNPlugin> self(this);
    // May run before obtainHelperProxy returns, when a connection exists or the call is refused,
    // or much later, after an installation.
    obtainHelperProxy(call.mayInstall, [self, call, result](HelperConnection *proxy, std::optional<XPCError> error) {
        if (!self) return;
        if (error) {
            result->error(QStringLiteral("xpc_connection_error"), error->errorDescription());
            return;
        }
        // The helper went away and is being retried: the call fails now
        // rather than waiting out its time-out for a helper that may never
        // come back. Only the restore that follows its return is queued.
        if (proxy->helperAway()) {
            result->error(QStringLiteral("xpc_connection_error"),
                          XPCError::helperConnection(QStringLiteral("The helper went away and is not back yet")).errorDescription());
            return;
        }
        // This tests whether a result is held, not its value. Storing false marks a check as
        // running, so a second access call starts no other; a check that ends with none empties
        // the field and lets the next access call try again.
        if (call.method == QLatin1String("access") && !self->m_hasUpdate) {
            self->m_hasUpdate = false;
            self->m_client->checkHelperVersion(proxy, [self](std::optional<bool> r) {
                if (self) self->applyVersionCheckResult(r);
            });
        }
        HelperConnection::ReplyHandler onReply;
        if (call.method == QLatin1String("access")) {
            onReply = [result](const QJsonArray &reply) { // onAccessReply
                if (result->answered()) return;
                // Reading past the end of a QJsonArray gives an undefined value, so an empty reply
                // counts as a failure. The reply [false,"E","sym"] gives error code E with the
                // text Failed to lookup 'sym'.
                if (reply.at(0).toBool(false)) {
                    result->success();
                    return;
                }
                // The failure happened in the helper's process: a loader error
                // pending in this one belongs to some earlier load of ours.
                result->error(reply.at(1).toString(), QStringLiteral("Failed to lookup '") + reply.at(2).toString() + QLatin1Char('\''));
            };
        } else if (call.method == QLatin1String("get_status")) {
            onReply = [result](const QJsonArray &reply) { // onStatusReply
                if (result->answered()) return;
                const QJsonValue up = reply.at(0);
                // Anything but a boolean is answered with an empty value, which keeps "unknown"
                // apart from "down".
                result->success(up.isBool() ? QVariant(up.toBool()) : QVariant());
            };
        } else if (call.method == QLatin1String("get_tunnel_version")) {
            onReply = [result](const QJsonArray &reply) { // onTunnelVersionReply
                if (result->answered()) return;
                const QJsonValue text = reply.at(0);
                result->success(text.isString() ? QVariant(text.toString()) : QVariant());
            };
        } else {
            onReply = [result](const QJsonArray &) { result->success(); }; // replyNilOnce
        }
        proxy->send(call.op, call.args, std::move(onReply));
        const bool isOn = call.method == QLatin1String("on");
        // The reply handler and this timer share one result, and whichever comes first answers it.
        // An error answer from the helper runs no reply handler, so such a call ends here too,
        // after callTimeout (5000 ms by default). With the plugin as context the timer dies with
        // it.
        QTimer::singleShot(self->m_env.timings.callTimeout, self, [self, result, isOn, method = call.method] {
            if (result->answered()) return;
            // A start that never came back must not pass for a running tunnel;
            // its sender echoes the error. Every other time-out is answered
            // with nothing, which the sender cannot tell from a reply: it is
            // written here.
            if (isOn) {
                result->error(QStringLiteral("xpc_timeout"), QStringLiteral("The helper did not reply in time"));
                return;
            }
            result->success();
            if (self) self->m_env.print(method + QStringLiteral(": the helper did not reply in time"));
        });
    });
}

void VPNPlugin::adoptProxy(HelperConnection *proxy) {
    // Covers a connection made while another is still held: the older one is released and the new
    // one becomes the plugin's child.
    if (m_remote && m_remote != proxy) m_remote->deleteLater();
    proxy->setParent(this);
    m_remote = proxy;
}

void VPNPlugin::obtainHelperProxy(bool mayInstall, HelperClient::Connected done) {
    // A connection whose helper is away is still handed out here; forward tests helperAway itself,
    // while the restore relies on its queue.
    if (m_remote) {
        done(m_remote, std::nullopt);
        return;
    }
    // A call that may not install can still join an attempt already in progress, since it starts
    // nothing new.
    if (!mayInstall && !m_connecting && !(m_env.installer && m_env.installer->helperPresent())) {
        done(nullptr, XPCError::helperConnection(QStringLiteral("Helper is not installed")));
        return;
    }
    // Calls that arrive while the helper is being installed or reached wait
    // for that one attempt instead of starting their own.
    m_connectWaiters.push_back(std::move(done));
    if (m_connecting) return;
    m_connecting = true;
    QPointer<VPNPlugin> self(this);
    m_client->connectHelper([self](HelperConnection *proxy, std::optional<XPCError> error) {
        if (!self) return;
        // Reset before the waiters run, so one of them can start a fresh attempt after a failure.
        self->m_connecting = false;
        if (proxy) self->adoptProxy(proxy);
        // The list is moved out first because a waiter may call obtainHelperProxy again and add to
        // m_connectWaiters, which would upset a loop over the member itself.
        auto waiters = std::move(self->m_connectWaiters);
        self->m_connectWaiters.clear();
        for (auto &w : waiters) {
            // A waiter may destroy the plugin, so this is tested before each one. m_remote is also
            // read anew, as an earlier waiter may have changed it.
            if (!self) return;
            w(self->m_remote, error);
        }
    });
}

void VPNPlugin::applyVersionCheckResult(std::optional<bool> hasUpdate) {
    m_hasUpdate = hasUpdate;
    // No result and "no update" both leave the current connection in use.
    if (!hasUpdate.value_or(false) || !m_remote) return;
    HelperConnection *old = m_remote;
    // Cleared before the old helper is told to exit: calls arriving from now on look for a new
    // connection, and events of the old one no longer match m_remote.
    m_remote = nullptr;
    old->send(helper_op::exitHelper, {});
    old->closeQuietly();
    old->deleteLater();
    QTimer::singleShot(m_env.timings.reconnectDelay, this, &VPNPlugin::reconnectAndRestore);
}

void VPNPlugin::reconnectAndRestore() {
    // With the tunnel off there is nothing to restore, and the next forwarded call connects by
    // itself.
    if (!m_vpnOn) return;
    QPointer<VPNPlugin> self(this);
    auto restore = [self] {
        if (!self || !self->m_remote) return;
        QPointer<HelperConnection> proxy = self->m_remote;
        // The access answer decides whether the rest is replayed; the connection it came from is
        // passed along so that the replay uses the same one.
        proxy->send(helper_op::access, {self->m_env.dylib}, [self, proxy](const QJsonArray &reply) {
            if (self) self->restoreTunnelState(reply.at(0).toBool(false), proxy);
        });
    };
    // A call made during the reconnect delay may have connected already, and that connection is
    // then used.
    if (m_remote) {
        restore();
        return;
    }
    obtainHelperProxy(true, [self, restore](HelperConnection *, std::optional<XPCError> error) {
        if (!self) return;
        if (error) {
            // No method call is waiting for this outcome, so a failure is printed.
            self->m_env.print(QStringLiteral("New XPC connection after update error. ") + error->errorDescription());
            return;
        }
        restore();
    });
}

void VPNPlugin::onConnectionInterrupted() {
    if (!m_vpnOn || !m_remote) return;
    QPointer<VPNPlugin> self(this);
    QPointer<HelperConnection> proxy = m_remote;
    // Sent while the helper is away, this waits in the connection's queue and goes out on its
    // return, so the answer doubles as the sign that the helper is back. If it does not return,
    // the handler does not run.
    proxy->send(helper_op::access, {m_env.dylib}, [self, proxy](const QJsonArray &reply) {
        if (self) self->restoreTunnelState(reply.at(0).toBool(false), proxy);
    });
}

void VPNPlugin::restoreTunnelState(bool ok, QPointer<HelperConnection> proxy) {
    // The restore was queued when the helper went away and runs when it is
    // back: a tunnel turned off in between stays off.
    if (!ok || !proxy || !m_vpnOn) return;
    // These eight values come from set_token and set_hive. Unless both calls were complete there
    // is no usable configuration, and nothing is sent.
    if (!m_app || !m_uid || !m_token || !m_device || !m_version || !m_ip || !m_port || !m_hive) return;
    const QString &dylib = m_env.dylib;
    // The order matters: one stream carries the operations in sequence, so initialisation comes
    // first and the start last, once token, hive, routing and rules have been sent.
    proxy->send(helper_op::tunnelInit, {dylib, orText(m_deviceApp), orText(m_deviceName), orText(m_deviceBrand),
                                        orText(m_deviceModel), orText(m_deviceOsVersion)});
    proxy->send(helper_op::setToken, {dylib, *m_app, *m_uid, *m_token, *m_device, *m_version});
    proxy->send(helper_op::setHive, {dylib, *m_ip, *m_port, *m_hive, orText(m_ipv6Enable, QStringLiteral("off"))});
    proxy->send(helper_op::setForce, {dylib, orText(m_state, QStringLiteral("on"))});
    // Rules have no default, so the operation is left out when none were set.
    if (m_rules) proxy->send(helper_op::setRule, {dylib, *m_rules});
    proxy->send(helper_op::iosOn, {dylib, orText(m_tlsMode, QStringLiteral("0"))});
}

} // namespace vesk
