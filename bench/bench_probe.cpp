// Probes 50 simulated nodes whose answers are held back by delays spread up
// to 300 ms. Reports the time until every probe has finished as a ratio to
// the slowest node's hold-back (close to 1 when the probes run concurrently),
// and the process's peak resident memory.
#include "app/connection/nodeprobe.h"
#include "sim/nodes/simnodeset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr int kNodes = 50;
constexpr int kSlowestMs = 300;

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ProbeFiftyNodes(benchmark::State &state) {
    sim::SimNodeSet set;
    if (!set.start(kNodes, [](int i) {
            sim::NodeScript s;
            s.holdBack = std::chrono::milliseconds(kSlowestMs * (i + 1) / kNodes);
            return s;
        })) {
        state.SkipWithError("cannot start simulated nodes");
        return;
    }
    QList<std::shared_ptr<ServerNode>> nodes;
    for (int i = 0; i < kNodes; ++i) nodes << std::make_shared<ServerNode>(serverNodeFromJson(set.nodeJson(i, QStringLiteral("us"))));
    ProbeEnvironment env = defaultProbeEnvironment();
    double ratioSum = 0;
    int answered = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int done = 0;
        QEventLoop loop;
        std::vector<QCoro::Task<>> runs;
        for (const auto &node : nodes) {
            runs.push_back([](ProbeEnvironment env, std::shared_ptr<ServerNode> node, int *done, int *answered, QEventLoop *loop) -> QCoro::Task<> {
                if (co_await probeNode(env, node, {})) ++*answered;
                if (++*done == kNodes) loop->quit();
            }(env, node, &done, &answered, &loop));
        }
        if (done < kNodes) loop.exec();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        ratioSum += ms / kSlowestMs;
    }
    state.counters["ratio_to_slowest"] = ratioSum / double(state.iterations());
    state.counters["answered_per_run"] = double(answered) / double(state.iterations());
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
}

} // namespace

BENCHMARK(BM_ProbeFiftyNodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("VESK_CONFIG")) {
        const QString conf = QStringLiteral(VESK_SIM_NODE_CERT_DIR "/../../../config/vesk.dev.conf");
        if (QFile::exists(conf)) qputenv("VESK_CONFIG", conf.toUtf8());
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
