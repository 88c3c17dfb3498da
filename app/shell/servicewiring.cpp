/*
 * Connects modules that do not call each other directly by filling their hook objects with
 * lambdas. Navigation, host discovery, host recheck, startup, diagnostics and background work each
 * get their own set. The lambdas look up the service or controller when they are called, not when
 * they are wired, so wiring can run before those exist. Most of the account and node hooks go
 * through AppRoot::instance(), which must be there by the time they are called.
 */
#include "app/shell/servicewiring.h"

#include "app/account/accountcontroller.h"
#include "app/backend/diagnosticsstate.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/countrydetection.h"
#include "app/tunnel/tunnelservice.h"
#include "app/connection/nodecontroller.h"
#include "app/shell/approot.h"
#include "app/shell/backgroundentry.h"
#include "app/foundation/detach.h"
#include "app/shell/navdeps.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/startupdeps.h"
#include "app/store/accesslistcontroller.h"

namespace vesk {

void wireServices() {
    auto &nav = NavDeps::instance();
    nav.configValue = [](const QString &key) { return RemoteConfig::instance().value(key); };
    nav.appReviewSwitch = [] { return RemoteConfig::instance().appReviewSwitch(); };
    nav.apiHost = [] { return HostState::instance().apiHost(); };
    nav.hostChosen = [] { return HostState::instance().hostChosen(); };
    nav.apiHostInList = [] { return HostState::instance().apiHostInList(); };
    // The hook returns without awaiting the recheck, so the caller cannot learn its outcome here.
    nav.recheckHosts = [](bool serviceReset) { detach(recheckHosts(RecheckOptions{.silent = false, .serviceReset = serviceReset})); };

    auto &discovery = discoveryEnvironment();
    discovery.tunnelUp = [] {
        // An unregistered tunnel service counts as a tunnel that is down.
        auto tunnel = ServiceRegistry::instance().get<TunnelService>();
        return tunnel && tunnel->isTunnelConnected();
    };
    discovery.isCountryAuto = [] { return isCountryAuto(); };
    discovery.currentCountryCode = [] { return currentCountryCode(); };
    discovery.setCountryCode = [](const QString &code) { setCountryCode(code); };

    // What a host change reloads: the user, the node list and the orders.
    auto &recheck = hostRecheckHooks();
    // Captures of a coroutine lambda live in the lambda object and not in the coroutine frame.
    // This one has none, so it does not depend on that object once it is suspended; a capture
    // added here would.
    recheck.loadCachedUserStatus = []() -> QCoro::Task<> {
        if (AccountController *a = AppRoot::instance()->account()) {
            // The loaded user is dropped, since the hook only reports that loading has finished.
            QCoro::Task<std::optional<User>> load = a->loadCachedUserStatus();
            co_await std::move(load);
        }
    };
    recheck.isSignedIn = [] {
        AccountController *a = AppRoot::instance()->account();
        return a && a->isSignedIn();
    };
    recheck.refreshUserStatus = [](std::function<void()> onError) -> QCoro::Task<> {
        AccountController *a = AppRoot::instance()->account();
        if (!a) co_return;
        StatusPollOptions options;
        // Adapts the two callback forms: the exception is discarded and the plain callback runs if
        // one was given. It is captured by value, so it stays usable for as long as the options
        // keep it.
        options.onError = [onError](std::exception_ptr) {
            if (onError) onError();
        };
        QCoro::Task<> poll = a->refreshUserStatus(std::move(options));
        co_await std::move(poll);
    };
    recheck.signOutKeepingDevice = [] {
        if (AccountController *a = AppRoot::instance()->account()) detach(a->signOut({}, true));
    };
    // Converts to seconds with a fraction, so 1500 milliseconds would give 1.5. Having no account
    // reads the same as having no time left.
    recheck.planTimeLeftSeconds = [] {
        AccountController *a = AppRoot::instance()->account();
        return a ? std::chrono::duration<double>(a->planTimeLeft()).count() : 0.0;
    };
    recheck.fetchNodeList = [](bool reprobe) {
        if (NodeController *n = AppRoot::instance()->nodes()) detach(n->fetchNodeList(reprobe));
    };
    recheck.rearmNodeReselection = [] {
        if (AccountController *a = AppRoot::instance()->account()) a->setNodeAutoSelectDone(false);
    };

    // The start screen's initial load: the translations and the node list.
    auto &startup = StartupDeps::instance();
    // These two lines take the hooks as they stand now, so they must come after fetchNodeList is
    // set above. refreshTranslations is not set in this function and is passed on with whatever it
    // holds on entry.
    startup.refreshTranslations = recheck.refreshTranslations;
    startup.fetchNodeList = recheck.fetchNodeList;
    recheck.loadAccesses = []() -> QCoro::Task<> {
        AccessListController *orders = AppRoot::instance()->accesses();
        AccountController *a = AppRoot::instance()->account();
        // The orders are requested with the current user's token, so without a current user
        // nothing is loaded and the task simply finishes.
        if (orders && a && a->current()) {
            QCoro::Task<> load = orders->loadAccesses(a->current()->token);
            co_await std::move(load);
        }
    };

    // A missing service and a service that reports no version both give an invalid QVariant.
    diagnosticsHooks().coreVersion = []() -> QCoro::Task<QVariant> {
        auto tunnel = ServiceRegistry::instance().get<TunnelService>();
        if (!tunnel) co_return QVariant();
        QCoro::Task<std::optional<QString>> ask = tunnel->getTunnelVersion();
        const std::optional<QString> version = co_await std::move(ask);
        co_return version ? QVariant(*version) : QVariant();
    };

    // Unlike the navigation hook, this one is silent and awaits the recheck, so background work
    // can tell when it is over.
    BackgroundHooks::instance().recheckHostsSilently = []() -> QCoro::Task<> {
        co_await recheckHosts(RecheckOptions{.silent = true});
    };
}

} // namespace vesk
