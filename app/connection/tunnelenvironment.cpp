/*
 * Supplies the default callbacks of the tunnel environment.
 */
#include "app/connection/tunnelenvironment.h"

#include "app/core/appcontext.h"

namespace vesk {

TunnelEnvironment defaultTunnelEnvironment() {
    TunnelEnvironment env;
    // The context is read on each call rather than captured, so the identity reflects its values
    // at that moment.
    env.identity = [] {
        const AppContext &ctx = AppContext::instance();
        TunnelIdentity id;
        id.app = ctx.app();
        id.device = ctx.deviceId();
        return id;
    };
    env.remoteConfigValue = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    return env;
}

} // namespace vesk
