#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>

#include <chrono>
#include <functional>

namespace vesk {

class AppRouter;

// What a re-check and the reload after it use from other subsystems. Each has
// a default that works with what exists now; owners replace them.
struct HostRecheckHooks {
    std::function<AppRouter *()> navigator; // the application's navigator context
    std::function<QCoro::Task<>(AppRouter *)> repairNetwork;
    std::function<void()> stopTunnel; // started, not awaited
    // Registers a secure storage for the current app word.
    std::function<void()> replaceSecureStorage;
    std::function<QCoro::Task<>()> refreshTranslations;
    std::function<QCoro::Task<>()> loadCachedUserStatus;
    std::function<bool()> isSignedIn;
    // Polls the user status; calls onError when the poll fails.
    std::function<QCoro::Task<>(std::function<void()> onError)> refreshUserStatus;
    std::function<void()> signOutKeepingDevice;
    std::function<double()> planTimeLeftSeconds;
    std::function<void()> rearmNodeReselection;
    std::function<void(bool reprobe)> fetchNodeList;
    std::function<QCoro::Task<>()> loadAccesses;
    // Yields true when the user agreed.
    std::function<QCoro::Task<bool>()> showPrivacyPolicy;
    std::chrono::milliseconds contextPollStep{500};
    std::chrono::milliseconds privacyDelay{1000};
};

HostRecheckHooks &hostRecheckHooks();
void resetHostRecheckHooks();

struct RecheckOptions {
    bool silent = false;       // no loading dialog and no result dialogs
    bool serviceReset = false; // back to the default app word too
};

// Runs discovery again, one re-check at a time; reloads the backend's data when
// a host is found, shows the host failure dialog when none is.
QCoro::Task<> recheckHosts(RecheckOptions options = {});
// What a new host (or service) reloads: translations, the user, the node list
// and the orders; clearModeTips also forgets the hidden mode tips.
QCoro::Task<> reloadForNewHost(bool clearModeTips);

// The dialog for the failures of a discovery run; offers network repair for
// client errors. Nothing for an empty list.
QCoro::Task<> showHostFailureDialog(AppRouter *context, QList<QVariantMap> failures);

} // namespace vesk
