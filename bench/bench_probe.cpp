// Probes 50 simulated nodes whose answers are held back by delays spread up
// to 300 ms. Reports the time until every probe has finished as a ratio to
// the slowest node's hold-back (close to 1 when the probes run concurrently),
// the client's CPU time per run (the process's, less the nodes' threads') and
// the process's peak resident memory. The nodes serve from threads of
// their own, so their side of the TLS handshakes is not charged to the client;
// their CPU per run is reported beside it. On a small machine they share the
// client's cores and lengthen the wall time, which real nodes never do: that
// is why the simulated nodes sign with an EC key, whose signature costs a
// tenth of an RSA one.
#include "app/connection/nodeprobe.h"
#include "support/testroot.h"
#include "sim/nodes/simnodeset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QThread>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr int kNodes = 50;
constexpr int kSlowestMs = 300;

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs some of the simulated nodes on an event loop of its own until quit.
// Fifty nodes are fifty machines: served from one thread, their side of the
// handshakes would queue behind each other and the figure would measure the
// simulator, so they are spread over as many threads as there are cores.
class NodeThread : public QThread {
public:
    NodeThread(int first, int step) : m_first(first), m_step(step) {}
    // Node index -> description once they listen; empty when one could not start.
    QMap<int, QJsonObject> waitUntilListening() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ready; });
        return m_nodes;
    }
    // The CPU time this thread has used so far: the nodes' side of the work.
    double cpuMsSoFar() const { return cpuMs(m_clock); }

protected:
    void run() override {
        pthread_getcpuclockid(pthread_self(), &m_clock);
        std::vector<std::unique_ptr<sim::SimNode>> nodes;
        QMap<int, QJsonObject> described;
        bool ok = true;
        for (int i = m_first; i < kNodes && ok; i += m_step) {
            sim::NodeScript s;
            s.holdBack = std::chrono::milliseconds(kSlowestMs * (i + 1) / kNodes);
            nodes.push_back(std::make_unique<sim::SimNode>(s));
            ok = nodes.back()->start();
            described.insert(i, sim::SimNodeSet::nodeJson(i, nodes.back()->port(), QStringLiteral("us")));
        }
        {
            std::lock_guard lock(m_mutex);
            if (ok) m_nodes = described;
            m_ready = true;
        }
        m_cv.notify_all();
        if (ok) exec();
    }

private:
    const int m_first;
    const int m_step;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false;
    QMap<int, QJsonObject> m_nodes;
    clockid_t m_clock = CLOCK_THREAD_CPUTIME_ID; // set before m_ready
};

void BM_ProbeFiftyNodes(benchmark::State &state) {
    const int serving = std::clamp(QThread::idealThreadCount(), 1, kNodes);
    std::vector<std::unique_ptr<NodeThread>> servers;
    QMap<int, QJsonObject> described;
    for (int t = 0; t < serving; ++t) {
        servers.push_back(std::make_unique<NodeThread>(t, serving));
        servers.back()->start();
    }
    for (const auto &server : servers) described.insert(server->waitUntilListening());
    auto stopServers = [&servers] {
        for (const auto &server : servers) {
            server->quit();
            server->wait();
        }
    };
    if (described.size() != kNodes) {
        stopServers();
        state.SkipWithError("cannot start simulated nodes");
        return;
    }
    // In node order, as a region's list hands them to a test.
    QList<std::shared_ptr<ServerNode>> nodes;
    for (const QJsonObject &json : std::as_const(described)) nodes << std::make_shared<ServerNode>(serverNodeFromJson(json));
    // The probes as the node holder of the application runs them.
    test::TestRoot root;
    ProbeEnvironment env = root->nodes.probeEnvironment();
    double ratioSum = 0;
    double clientCpuMs = 0;
    double serversCpuMs = 0;
    int answered = 0;
    auto nodesCpuMs = [&servers] {
        double ms = 0;
        for (const auto &server : servers) ms += server->cpuMsSoFar();
        return ms;
    };
    for (auto _ : state) {
        const double nodesBefore = nodesCpuMs();
        const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - nodesBefore;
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
        const double nodesAfter = nodesCpuMs();
        clientCpuMs += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - nodesAfter - cpuBefore;
        serversCpuMs += nodesAfter - nodesBefore;
    }
    state.counters["ratio_to_slowest"] = ratioSum / double(state.iterations());
    state.counters["client_cpu_ms_per_run"] = clientCpuMs / double(state.iterations());
    state.counters["nodes_cpu_ms_per_run"] = serversCpuMs / double(state.iterations());
    state.counters["answered_per_run"] = double(answered) / double(state.iterations());
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
    stopServers();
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
