#pragma once
#include "platform/methodchannel.h"
#include "runner/helperclient.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// The runner's handler of the VPN channel: keeps the last arguments of every
// command, forwards each command to the privileged helper and answers every
// call exactly once. When the helper comes back after an interruption, or
// after it was replaced by a newer one, the stored state is sent again so a
// running tunnel comes back.
class VPNPlugin : public QObject {
    Q_OBJECT
public:
    static constexpr const char *channelName = "com.trevanta.app/vpn";

    explicit VPNPlugin(HelperEnvironment env, QObject *parent = nullptr);

    // Creates the plugin and makes it the channel's handler; it lives as long as the channel.
    static VPNPlugin *registerWithChannel(MethodChannel *channel, HelperEnvironment env);

    void handleMethodCall(const QString &method, const StringArgs &args, MethodReplyPtr result);

    // The version check's completion.
    void applyVersionCheckResult(std::optional<bool> hasUpdate);
    // The connection lost its helper.
    void onConnectionInterrupted();

    std::optional<bool> hasUpdate() const { return m_hasUpdate; }
    bool vpnOn() const { return m_vpnOn; }
    bool hasRemote() const { return bool(m_remote); }
    // The connection held lost its helper and waits for it to come back.
    bool helperAway() const { return m_remote && m_remote->helperAway(); }

private:
    using Field = std::optional<QString>;
    struct Forward {
        QString method;
        QString op;
        QStringList args;
        // Whether reaching the helper may install it first.
        bool mayInstall = true;
    };

    void forward(Forward call, MethodReplyPtr result);
    void obtainHelperProxy(bool mayInstall, HelperClient::Connected done);
    void reconnectAndRestore();
    void restoreTunnelState(bool ok, QPointer<HelperConnection> proxy);
    void adoptProxy(HelperConnection *proxy);

    HelperEnvironment m_env;
    HelperClient *m_client;
    QPointer<HelperConnection> m_remote;
    std::optional<bool> m_hasUpdate;
    bool m_connecting = false;
    std::vector<HelperClient::Connected> m_connectWaiters;

    bool m_vpnOn = false;
    Field m_tlsMode;
    Field m_ip, m_port, m_hive, m_ipv6Enable;
    Field m_app, m_uid, m_token, m_device, m_version;
    Field m_state;
    Field m_rules;
    Field m_deviceApp, m_deviceName, m_deviceBrand, m_deviceModel, m_deviceOsVersion;
};

} // namespace vesk
