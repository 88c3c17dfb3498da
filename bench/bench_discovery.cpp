// Discovery over 12 hosts of which 11 never answer and one answers after a
// small delay, next to a single heartbeat to that host. The counter "ratio" is
// the time until discovery settles the host over the single heartbeat's time;
// it stays near 1 because a group's heartbeats run together.
#include "app/backend/apiclient.h"
#include "app/backend/hostdiscovery.h"
#include "app/foundation/awaitnamed.h"
#include "app/backend/hoststate.h"
#include "sim/backend/simhostfarm.h"
#include "support/testroot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

constexpr int kHosts = 12;
constexpr int kLive = 7;
constexpr int kDelayMs = 40;

void spinUntil(const std::function<bool()> &done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Discovery as the application builds it, over the tests' platform fakes,
// with the farm's hosts as its only built-in table.
struct World {
    World() : farm(kHosts) {
        for (int i = 0; i < kHosts; ++i)
            farm.setBehaviour(i, i == kLive ? vesk::sim::HostBehaviour::Answer : vesk::sim::HostBehaviour::Hang, i == kLive ? kDelayMs : 0);
        vesk::DiscoverySettings &settings = root->discovery.settings();
        settings.heartbeatTimeout = 1s;
        settings.tables = vesk::DiscoveryTables{};
        settings.tables.builtinHosts = farm.baseUrls();
    }
    vesk::sim::SimHostFarm farm;
    vesk::test::TestRoot root;
};

void BM_SingleHeartbeat(benchmark::State &state) {
    World world;
    const QString live = world.farm.baseUrl(kLive);
    for (auto _ : state) {
        world.root->hosts.reset();
        world.root->hosts.setCandidateHosts({live});
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        auto beat = [](vesk::HostDiscovery *discovery, QString host, bool *flag) -> QCoro::Task<> {
            co_await discovery->probeHost(host);
            *flag = true;
        }(&world.root->discovery, live, &done);
        spinUntil([&] { return done; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_SingleHeartbeat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DiscoveryOverTwelveHosts(benchmark::State &state) {
    World world;
    const QString live = world.farm.baseUrl(kLive);
    // The single heartbeat, measured here too, is the ratio's base.
    double single = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        auto beat = [](vesk::HostDiscovery *discovery, QString host, bool *flag) -> QCoro::Task<> {
            co_await discovery->probeHost(host);
            *flag = true;
        }(&world.root->discovery, live, &done);
        spinUntil([&] { return done; });
        single += clock.nsecsElapsed() / 1e9 / 3;
    }
    double settled = 0;
    for (auto _ : state) {
        world.root->hosts.reset();
        QElapsedTimer clock;
        clock.start();
        double chosenAt = 0;
        bool finished = false;
        auto run = [](vesk::HostDiscovery *discovery, QElapsedTimer *clock, double *chosenAt, bool *flag) -> QCoro::Task<> {
            const std::shared_ptr<vesk::DiscoveryRun> run = discovery->startDiscovery({});
            VESK_AWAIT_AS(const vesk::DiscoveryOutcome outcome, run->decision());
            if (outcome.chosen()) *chosenAt = clock->nsecsElapsed() / 1e9;
            VESK_AWAIT(run->finished());
            *flag = true;
        }(&world.root->discovery, &clock, &chosenAt, &finished);
        spinUntil([&] { return chosenAt > 0; });
        state.SetIterationTime(chosenAt);
        settled += chosenAt;
        // The run itself ends when the silent hosts time out; let it finish
        // before the next iteration.
        spinUntil([&] { return finished; });
    }
    state.counters["single_heartbeat_ms"] = single * 1000;
    state.counters["ratio"] = settled / static_cast<double>(state.iterations()) / single;
}
BENCHMARK(BM_DiscoveryOverTwelveHosts)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("VESK_CONFIG"))
        qputenv("VESK_CONFIG", QFileInfo(QStringLiteral(__FILE__)).absolutePath().toUtf8() + "/../config/vesk.dev.conf");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
