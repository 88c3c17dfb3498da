#pragma once
#include <QCoro/QCoroTask>

#include "app/backend/hostrecheck.h"
#include "app/foundation/taskscope.h"
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AnalyticsService;
class DialogService;
class HostDiscovery;
class HostState;
class LocalisationController;
class Navigator;
class TunnelService;

// What one repair run reaches outside itself; NetworkRepair fills each over
// the running application, tests with fakes.
struct RepairEnvironment {
    TunnelService *tunnel = nullptr;
    // Whether the view the run was started from is still shown.
    std::function<bool()> mounted;
    // One heartbeat of the current backend host; none when it did not end.
    std::function<QCoro::Task<std::optional<QVariantMap>>()> probeHost;
    // Full host discovery; onEnd runs once it is over.
    std::function<QCoro::Task<>()> discoverHosts;
    std::function<bool()> hostChosen;
    std::function<void()> showLoading;
    std::function<void()> closeLoading;
    std::function<void()> showSuccess;
    std::function<void()> showFailure;
    std::function<void(const QString &event)> logEvent;
    int attempts = 10;
    std::chrono::milliseconds pause{1000};
};

// The outcome of one attempt.
enum class RepairAttempt { Unmounted = -1, StillFailing = 0, Repaired = 1 };

// Whether a heartbeat answer shows the host reached: only an answer that
// carries "mark". A time-out, a TLS failure or any answer without "mark"
// is still a failure.
bool heartbeatReachedHost(const std::optional<QVariantMap> &answer);

// Takes the tunnel down, checks the backend host up to ten times a second
// apart, falls back to a full discovery, puts the tunnel back as it was and
// shows one outcome: the success or the failure dialog. True when a host was
// reached.
QCoro::Task<bool> repairNetwork(RepairEnvironment env);

struct NetworkRepairDeps {
    TunnelService &tunnel;
    HostState &hosts;
    HostDiscovery &discovery;
    DialogService &dialogs;
    const Navigator &navigator;
    AnalyticsService &analytics;
    const LocalisationController &l10n;
    const ErrorReporter &errors;
};

// The repair of the running application: its environment over the services,
// and the confirmation's handler.
class NetworkRepair : public NetworkRepairer {
public:
    explicit NetworkRepair(NetworkRepairDeps deps) : m_deps(deps), m_tasks(deps.errors) {}

    RepairEnvironment environment();
    QCoro::Task<> repairNetwork() override;
    // The confirmation's handler: a true result starts the repair and logs "repair_network".
    void confirmRepairNetwork(bool confirmed);

private:
    NetworkRepairDeps m_deps;
    TaskScope m_tasks;
};

} // namespace vesk
