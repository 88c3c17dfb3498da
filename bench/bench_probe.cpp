// Probes 50 simulated nodes whose answers are held back by delays spread up
// to 300 ms. Reports the time until every probe has finished as a ratio to
// the slowest node's hold-back (close to 1 when the probes run concurrently),
// and the process's peak resident memory. The nodes serve from a thread of
// their own, so their side of the TLS handshakes is not charged to the client.
#include "app/connection/nodeprobe.h"
#include "support/testroot.h"
#include "sim/nodes/simnodeset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>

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

// Runs the simulated nodes on their own event loop until quit.
class NodeThread : public QThread {
public:
    // The nodes' descriptions once they listen; empty when they could not start.
    QList<QJsonObject> waitUntilListening() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ready; });
        return m_nodes;
    }

protected:
    void run() override {
        sim::SimNodeSet set;
        const bool ok = set.start(kNodes, [](int i) {
            sim::NodeScript s;
            s.holdBack = std::chrono::milliseconds(kSlowestMs * (i + 1) / kNodes);
            return s;
        });
        {
            std::lock_guard lock(m_mutex);
            if (ok)
                for (int i = 0; i < kNodes; ++i) m_nodes << set.nodeJson(i, QStringLiteral("us"));
            m_ready = true;
        }
        m_cv.notify_all();
        if (ok) exec();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false;
    QList<QJsonObject> m_nodes;
};

void BM_ProbeFiftyNodes(benchmark::State &state) {
    NodeThread server;
    server.start();
    const QList<QJsonObject> described = server.waitUntilListening();
    if (described.size() != kNodes) {
        server.wait();
        state.SkipWithError("cannot start simulated nodes");
        return;
    }
    QList<std::shared_ptr<ServerNode>> nodes;
    for (const QJsonObject &json : described) nodes << std::make_shared<ServerNode>(serverNodeFromJson(json));
    // The probes as the node holder of the application runs them.
    test::TestRoot root;
    ProbeEnvironment env = root->nodes.probeEnvironment();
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
    server.quit();
    server.wait();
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
