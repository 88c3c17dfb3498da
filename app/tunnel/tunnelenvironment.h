#pragma once
#include "app/tunnel/servernode.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

// The identity values the tunnel commands carry.
struct TunnelIdentity {
    QString app;         // the app word
    QString deviceName;
    QString deviceBrand;
    QString deviceModel;
    QString osVersion;
    QString device;      // the device identifier
    QString version;     // the application version
};

// What "set_token" needs of the signed-in user.
struct TunnelUser {
    QString token;
    QString name;
    QString uid;
};

// Where the tunnel service reads the values other subsystems own. The holders
// that own the current user and the node selection install their readers
// once they exist; until then "set_token" and "set_hive" resend their last
// arguments.
struct TunnelEnvironment {
    std::function<TunnelIdentity()> identity;
    // A remote-configuration value, none when the key is absent.
    std::function<std::optional<QString>(const QString &key)> remoteConfigValue;
    // The current user (none when signed out). Unset while no account holder exists.
    std::function<std::optional<TunnelUser>()> currentUser;
    // The selected node (none without a selection). Unset while no node holder exists.
    std::function<std::optional<ServerNode>()> selectedNode;
    // Where the core library is looked for; empty means the fixed place beside the executable.
    QString coreLibraryPath;
    std::chrono::milliseconds pollInterval{500};
};

// Identity and the current user from AppContext; no remote configuration or
// node reader until their holders install them.
TunnelEnvironment defaultTunnelEnvironment();

} // namespace vesk
