/*
 * Connects the hook tables to the services behind them, so code that calls a hook need not know
 * the service. wireServices() stores lambdas that look their service up at call time, so one that
 * is registered later is still found. It has to run before the first use of these hooks.
 */
#include "app/core/servicewiring.h"

#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/countrydetection.h"
#include "app/connection/tunnelservice.h"
#include "app/core/backgroundentry.h"
#include "app/core/detach.h"
#include "app/core/navdeps.h"
#include "app/core/serviceregistry.h"

namespace vesk {

void wireServices() {
    auto &nav = NavDeps::instance();
    nav.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    nav.appReviewSwitch = [] { return RemoteConfig::instance().appReviewSwitch(); };
    nav.apiHost = [] { return HostState::instance().apiHost(); };
    nav.hostChosen = [] { return HostState::instance().hostChosen(); };
    nav.apiHostInList = [] { return HostState::instance().apiHostInList(); };
    // The task is detached: the caller returns at once and learns nothing of the outcome.
    nav.recheckHosts = [](bool serviceReset) { detach(recheckHosts(RecheckOptions{.silent = false, .serviceReset = serviceReset})); };

    auto &discovery = discoveryEnvironment();
    discovery.tunnelUp = [] {
        auto tunnel = ServiceRegistry::instance().get<TunnelService>();
        // With no tunnel service registered the answer is false.
        return tunnel && tunnel->isTunnelConnected();
    };
    discovery.isCountryAuto = [] { return isCountryAuto(); };
    discovery.currentCountryCode = [] { return currentCountryCode(); };
    discovery.setCountryCode = [](const QString &code) { setCountryCode(code); };

    // Unlike the navigation hook, this one returns a task, so the caller can wait for the check to
    // end.
    BackgroundHooks::instance().recheckHostsSilently = []() -> QCoro::Task<> {
        co_await recheckHosts(RecheckOptions{.silent = true});
    };
}

} // namespace vesk
