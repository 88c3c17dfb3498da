/*
 * Builds the callbacks through which identity, user and configuration values are read from the
 * app's singletons. The singletons are asked at each call, so later changes show without building
 * the environment again.
 */
#include "app/tunnel/tunnelenvironment.h"

#include "app/backend/remoteconfig.h"

#include "app/foundation/appcontext.h"

namespace vesk {

TunnelEnvironment defaultTunnelEnvironment() {
    TunnelEnvironment env;
    env.identity = [] {
        AppContext &ctx = AppContext::instance();
        TunnelIdentity id;
        id.app = ctx.app();
        id.deviceName = ctx.deviceName();
        id.deviceBrand = ctx.deviceBrand();
        id.deviceModel = ctx.deviceModel();
        id.osVersion = ctx.osVersion();
        id.device = ctx.device();
        // An unknown version becomes empty text.
        id.version = ctx.version().value_or(QString());
        return id;
    };
    // The account holder keeps AppContext's current user up to date.
    env.currentUser = []() -> std::optional<TunnelUser> {
        const std::optional<ContextUser> user = AppContext::instance().currentUser();
        if (!user) return std::nullopt;
        // Filled by position: the order must follow TunnelUser.
        return TunnelUser{user->token, user->name, user->uid};
    };
    env.remoteConfigValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    return env;
}

} // namespace vesk
