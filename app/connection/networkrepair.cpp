#include "app/connection/networkrepair.h"

#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/foundation/analyticsservice.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/serviceregistry.h"

#include <QCoro/QCoroTimer>

namespace vesk {

namespace {

struct RepairRun {
    RepairEnvironment env;
    bool wasTunneled = false;

    QCoro::Task<RepairAttempt> tryRepairOnce() {
        // (No co_await inside ?: : GCC 12 miscompiles it.)
        std::optional<QVariantMap> answer;
        if (env.probeHost) answer = co_await env.probeHost();
        if (env.mounted && !env.mounted()) co_return RepairAttempt::Unmounted;
        if (!heartbeatReachedHost(answer)) co_return RepairAttempt::StillFailing;
        if (wasTunneled && env.tunnel && !env.tunnel->tunneled()) {
            QCoro::Task<> credentials = env.tunnel->sendCredentials();
            QCoro::Task<> endpoint = env.tunnel->sendServerEndpoint();
            QCoro::Task<> routing = env.tunnel->sendForceRouting();
            co_await std::move(credentials);
            co_await std::move(endpoint);
            co_await std::move(routing);
            co_await env.tunnel->startTunnel(true);
        }
        if (!env.mounted || env.mounted()) {
            if (env.closeLoading) env.closeLoading();
            if (env.showSuccess) env.showSuccess();
        }
        co_return RepairAttempt::Repaired;
    }
};

bool stopTunnelRemembering(const std::shared_ptr<TunnelService> &tunnel) {
    if (!tunnel) return false;
    const bool tunneled = tunnel->tunneled();
    detach(tunnel->stopTunnel());
    return tunneled;
}

} // namespace

bool heartbeatReachedHost(const std::optional<QVariantMap> &answer) {
    return answer && !answer->contains(QStringLiteral("error")) && answer->contains(QStringLiteral("mark"));
}

QCoro::Task<bool> repairNetwork(RepairEnvironment env) {
    auto run = std::make_shared<RepairRun>();
    run->env = std::move(env);
    if (run->env.showLoading) run->env.showLoading();
    run->wasTunneled = stopTunnelRemembering(run->env.tunnel);

    RepairAttempt result = RepairAttempt::StillFailing;
    for (int attempt = 1; attempt <= run->env.attempts; ++attempt) {
        QCoro::Task<RepairAttempt> once = run->tryRepairOnce();
        result = co_await std::move(once);
        if (result != RepairAttempt::StillFailing) break;
        if (attempt < run->env.attempts) {
            QCoro::Task<> pause = QCoro::sleepFor(run->env.pause);
            co_await std::move(pause);
        }
    }
    const bool hostChosen = run->env.hostChosen && run->env.hostChosen();
    if ((result == RepairAttempt::StillFailing || !hostChosen) && run->env.discoverHosts) {
        // Named first: g++ 12 may destroy temporaries of an awaited expression twice,
        // which would drop a reference to the run that this lambda holds.
        std::function<QCoro::Task<>()> onEnd = [run, &result]() -> QCoro::Task<> { result = co_await run->tryRepairOnce(); };
        QCoro::Task<> discovery = run->env.discoverHosts(std::move(onEnd));
        co_await std::move(discovery);
    }
    const bool mounted = !run->env.mounted || run->env.mounted();
    if (mounted && result != RepairAttempt::Repaired && run->env.closeLoading) run->env.closeLoading();
    co_return result == RepairAttempt::Repaired;
}

RepairEnvironment defaultRepairEnvironment() {
    RepairEnvironment env;
    env.tunnel = ServiceRegistry::instance().get<TunnelService>();
    env.mounted = [] { return AppRouter::root() && AppRouter::root()->isMounted(); };
    env.probeHost = []() -> QCoro::Task<std::optional<QVariantMap>> {
        co_return co_await probeHost(HostState::instance().apiHost());
    };
    env.discoverHosts = [](std::function<QCoro::Task<>()> onEnd) -> QCoro::Task<> {
        co_await discoverHosts(DiscoverOptions{});
        if (onEnd) co_await onEnd();
    };
    env.hostChosen = [] { return HostState::instance().hostChosen(); };
    auto loading = std::make_shared<DialogHandle>();
    env.showLoading = [loading] { *loading = showLoadingDialog(); };
    env.closeLoading = [loading] { loading->close(); };
    env.showSuccess = [] { DialogService::instance().open(buildRepairSuccessDialog()); };
    env.logEvent = [](const QString &event) {
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->logEvent(event);
    };
    return env;
}

void confirmRepairNetwork(bool confirmed) {
    if (!confirmed) return;
    RepairEnvironment env = defaultRepairEnvironment();
    auto log = env.logEvent;
    detach([](RepairEnvironment env) -> QCoro::Task<> { co_await repairNetwork(std::move(env)); }(std::move(env)));
    if (log) log(QStringLiteral("repair_network"));
}

} // namespace vesk
