#include "app/connection/networkrepair.h"

#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/ownedpause.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"

#include <QCoro/QCoroTimer>

namespace vesk {

namespace {

struct RepairRun {
    RepairEnvironment env;
    bool wasTunneled = false;

    bool mounted() const { return !env.mounted || env.mounted(); }

    QCoro::Task<RepairAttempt> tryRepairOnce() {
        // (No co_await inside ?: : GCC 12 miscompiles it.)
        std::optional<QVariantMap> answer;
        if (env.probeHost) {
            VESK_AWAIT_AS(answer, env.probeHost());
        }
        if (!mounted()) co_return RepairAttempt::Unmounted;
        if (!heartbeatReachedHost(answer)) co_return RepairAttempt::StillFailing;
        co_return RepairAttempt::Repaired;
    }

    // Brings the tunnel back when it was up before the run, whatever the
    // run found: a repair that could not reach the backend must not leave
    // the user without the tunnel they had.
    QCoro::Task<> restoreTunnel() {
        if (!wasTunneled || !env.tunnel || env.tunnel->tunneled()) co_return;
        QCoro::Task<> credentials = env.tunnel->sendCredentials();
        QCoro::Task<> endpoint = env.tunnel->sendServerEndpoint();
        QCoro::Task<> routing = env.tunnel->sendForceRouting();
        co_await std::move(credentials);
        co_await std::move(endpoint);
        co_await std::move(routing);
        VESK_AWAIT(env.tunnel->startTunnel(true));
    }
};

} // namespace

bool heartbeatReachedHost(const std::optional<QVariantMap> &answer) {
    return answer && !answer->contains(QStringLiteral("error")) && answer->contains(QStringLiteral("mark"));
}

QCoro::Task<bool> repairNetwork(RepairEnvironment env) {
    auto run = std::make_shared<RepairRun>();
    run->env = std::move(env);
    if (run->env.showLoading) run->env.showLoading();
    if (run->env.tunnel) {
        run->wasTunneled = run->env.tunnel->tunneled();
        // Awaited: the tunnel is down before the run decides whether to bring
        // it back, however quickly the host answers.
        VESK_AWAIT(run->env.tunnel->stopTunnel());
    }

    RepairAttempt result = RepairAttempt::StillFailing;
    for (int attempt = 1; attempt <= run->env.attempts; ++attempt) {
        QCoro::Task<RepairAttempt> once = run->tryRepairOnce();
        result = co_await std::move(once);
        if (result != RepairAttempt::StillFailing) break;
        if (attempt < run->env.attempts) {
            // Bound to the tunnel service when there is one: a repair outlives no application.
            QCoro::Task<> pause = run->env.tunnel ? pauseFor(*run->env.tunnel, run->env.pause) : QCoro::sleepFor(run->env.pause);
            co_await std::move(pause);
        }
    }
    const bool hostChosen = run->env.hostChosen && run->env.hostChosen();
    if (result != RepairAttempt::Unmounted && (result == RepairAttempt::StillFailing || !hostChosen) && run->env.discoverHosts) {
        VESK_AWAIT(run->env.discoverHosts());
        VESK_AWAIT_AS(result, run->tryRepairOnce());
    }
    // The view went away (the window is closing): nothing to show, and no
    // tunnel to start for an application that is ending.
    if (result == RepairAttempt::Unmounted) co_return false;
    VESK_AWAIT(run->restoreTunnel());
    const bool repaired = result == RepairAttempt::Repaired;
    if (run->mounted()) {
        if (run->env.closeLoading) run->env.closeLoading();
        if (repaired && run->env.showSuccess) run->env.showSuccess();
        if (!repaired && run->env.showFailure) run->env.showFailure();
    }
    co_return repaired;
}

RepairEnvironment NetworkRepair::environment() {
    NetworkRepairDeps deps = m_deps;
    RepairEnvironment env;
    env.tunnel = &deps.tunnel;
    const Navigator *navigator = &deps.navigator;
    env.mounted = [navigator] { return navigator->mounted(); };
    env.probeHost = [deps]() -> QCoro::Task<std::optional<QVariantMap>> {
        VESK_AWAIT_AS(const std::optional<QVariantMap> answer, deps.discovery.probeHost(deps.hosts.apiHost()));
        co_return answer;
    };
    // The whole run: the repair tries again on what it reported and settled.
    env.discoverHosts = [deps]() -> QCoro::Task<> {
        const std::shared_ptr<DiscoveryRun> run = deps.discovery.startDiscovery(DiscoverOptions{});
        VESK_AWAIT(run->finished());
    };
    env.hostChosen = [deps] { return deps.hosts.hostChosen(); };
    auto loading = std::make_shared<DialogHandle>();
    env.showLoading = [loading, deps] { *loading = showLoadingDialog(deps.dialogs); };
    env.closeLoading = [loading] { loading->close(); };
    env.showSuccess = [deps] { deps.dialogs.open(buildRepairSuccessDialog(deps.l10n)); };
    env.showFailure = [deps] { deps.dialogs.open(buildOperationFailedDialog(deps.l10n, QStringLiteral("repair_network"))); };
    env.logEvent = [deps](const QString &event) { deps.analytics.logEvent(event); };
    return env;
}

QCoro::Task<> NetworkRepair::repairNetwork() {
    VESK_AWAIT(vesk::repairNetwork(environment()));
}

void NetworkRepair::confirmRepairNetwork(bool confirmed) {
    if (!confirmed) return;
    m_tasks.start(vesk::repairNetwork(environment()).then([](bool) {}));
    m_deps.analytics.logEvent(QStringLiteral("repair_network"));
}

} // namespace vesk
