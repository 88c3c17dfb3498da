#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/dialogservice.h"
#include "app/ui/frameactions.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <chrono>

namespace vesk {

class ApiClient;
class AppContext;
class ConfigValues;
class DialogService;
class HostDiscovery;
class HostState;
class LocalisationController;
class Navigator;
class Preferences;
class RemoteConfig;
class SecureValueStore;
class TunnelService;

// What a new host (or service) reloads in the features above this layer:
// translations, the user, the node list and the orders.
class HostReload {
public:
    virtual ~HostReload() = default;
    // Also forgets the hidden mode tips, so they explain themselves again.
    virtual QCoro::Task<> reloadForNewHost() = 0;
};

// The network repair the host failure dialog offers for client errors.
class NetworkRepairer {
public:
    virtual ~NetworkRepairer() = default;
    virtual QCoro::Task<> repairNetwork() = 0;
};

struct RecheckOptions {
    bool silent = false;       // no loading dialog and no result dialogs
    bool serviceReset = false; // back to the default app word too
};

struct HostRecheckDeps {
    HostState &hosts;
    HostDiscovery &discovery;
    ApiClient &api;
    RemoteConfig &config;
    AppContext &context;
    SecureValueStore &secure;
    Preferences &prefs;
    TunnelService &tunnel;
    DialogService &dialogs;
    Navigator &navigator;
    const LocalisationController &l10n;
    HostReload &reload;
    NetworkRepairer &repair;
    const ErrorReporter &errors;
};

// Runs discovery again on demand, one re-check at a time, and offers the
// page frame's repair buttons.
class HostRecheck : public QObject, public FrameActions {
    Q_OBJECT
public:
    explicit HostRecheck(HostRecheckDeps deps, QObject *parent = nullptr);

    // Reloads the backend's data when a host is found, shows the host failure
    // dialog when none is.
    QCoro::Task<> recheckHosts(RecheckOptions options = {});
    void startRecheck(RecheckOptions options = {});
    // The dialog for the failures of a discovery run; offers network repair
    // for client errors. Nothing for an empty list.
    QCoro::Task<> showHostFailureDialog(QList<QVariantMap> failures);

    // The page frame's buttons.
    QVariantList pageFrameActions() const override;
    void runFrameAction(const QString &kind) override;

    // The pause between the reload and its result.
    static constexpr std::chrono::milliseconds kResultPause{500};
    // How long the success dialog then waits for a window, and the pause
    // before the privacy consent (tests shorten them).
    std::chrono::milliseconds mountWait{29500};
    std::chrono::milliseconds privacyDelay{1000};

private:
    struct Run;
    QCoro::Task<> reloadAfterHostChange(std::shared_ptr<Run> run);

    HostRecheckDeps m_deps;
    TaskScope m_tasks;
};

} // namespace vesk
