// Discovery over 12 hosts of which 11 never answer and one answers after a
// small delay, next to a single heartbeat to that host. Reports wall time and
// the client's own CPU time for both:
//   ratio       time until discovery settles the host / one heartbeat's time
//               (near 1: a group's heartbeats run together);
//   cpu_ratio   the client's CPU for the whole run, until the silent hosts
//               have timed out / one heartbeat's CPU (silent hosts should cost
//               waiting, not work);
//   silent_cpu_ratio  what the eleven silent hosts add to the CPU of the same
//               run over the answering host alone / one heartbeat's CPU.
// The hosts serve from a thread of their own, whose CPU is not the client's;
// the benchmark waits in the event loop, never by spinning.
// Both sides of cpu_ratio open a fresh connection per heartbeat (the hosts
// answer with "Connection: close"), so the single heartbeat is no cheaper for
// a kept connection. On loopback the kernel charges a packet's receive work
// to the thread that sends it: the hosts' side of the client's connects,
// requests and aborts lands in the client's CPU, the client's side of an
// answer in the hosts' thread. Measured, that moves cpu_ratio by a few
// percent at most. The run also sends the domain report, a second request:
// the same run over the answering host alone costs about two heartbeats.
// The same exchanges through a bare network manager (no signing, parsing or
// failure handling) give the floor the HTTP stack itself sets:
//   floor_cpu_ratio   the bare run / one bare heartbeat;
//   over_floor        the client's run / the bare run.
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/foundation/awaitnamed.h"
#include "sim/backend/simhostfarm.h"
#include "support/testroot.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int kHosts = 12;
constexpr int kLive = 7;
constexpr int kDelayMs = 40;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The host farm on its own event loop, so that serving costs the client nothing.
class FarmThread : public QThread {
public:
    // The hosts' base URLs once they listen.
    QStringList waitUntilListening() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_ready; });
        return m_urls;
    }
    // CPU time the farm's thread has used so far.
    double cpu() const {
        clockid_t clock;
        if (pthread_getcpuclockid(m_thread, &clock) != 0) return 0;
        return cpuSeconds(clock);
    }

protected:
    void run() override {
        vesk::sim::SimHostFarm farm(kHosts);
        for (int i = 0; i < kHosts; ++i)
            farm.setBehaviour(i, i == kLive ? vesk::sim::HostBehaviour::Answer : vesk::sim::HostBehaviour::Hang,
                              i == kLive ? kDelayMs : 0);
        {
            std::lock_guard lock(m_mutex);
            m_thread = pthread_self();
            m_urls = farm.baseUrls();
            m_ready = true;
        }
        m_cv.notify_all();
        exec();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false;
    QStringList m_urls;
    pthread_t m_thread{};
};

// Wall and client CPU of one piece of work, run to its end in the event loop.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

class ClientClock {
public:
    explicit ClientClock(const FarmThread &farm) : m_farm(farm) { restart(); }
    void restart() {
        m_wall.start();
        m_cpu = clientCpu();
    }
    Cost elapsed() const { return {double(m_wall.nsecsElapsed()) / 1e9, clientCpu() - m_cpu}; }

private:
    double clientCpu() const { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_farm.cpu(); }
    const FarmThread &m_farm;
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

// Discovery as the application builds it, over the tests' platform fakes,
// with the farm's hosts as its only built-in table.
struct World {
    World() {
        farm.start();
        urls = farm.waitUntilListening();
        vesk::DiscoverySettings &settings = root->discovery.settings();
        settings.heartbeatTimeout = 1s;
        settings.tables = vesk::DiscoveryTables{};
        settings.tables.builtinHosts = urls;
    }
    ~World() {
        farm.quit();
        farm.wait();
    }
    // One discovery run over the given hosts, to its end (the report
    // included); chosenAt is when it chose the answering host, 0 if never.
    Cost discover(const QStringList &hosts, double *chosenAt) {
        vesk::DiscoverySettings &settings = root->discovery.settings();
        settings.tables.builtinHosts = hosts;
        root->hosts.reset();
        ClientClock clock(farm);
        QCoro::waitFor([](vesk::HostDiscovery *discovery, ClientClock *clock, double *chosenAt) -> QCoro::Task<> {
            const std::shared_ptr<vesk::DiscoveryRun> run = discovery->startDiscovery({});
            VESK_AWAIT_AS(const vesk::DiscoveryOutcome outcome, run->decision());
            *chosenAt = outcome.chosen() ? clock->elapsed().wall : 0;
            VESK_AWAIT(run->finished());
        }(&root->discovery, &clock, chosenAt));
        return clock.elapsed();
    }
    Cost singleHeartbeat() {
        root->hosts.reset();
        root->hosts.setCandidateHosts({urls.at(kLive)});
        ClientClock clock(farm);
        QCoro::waitFor([](vesk::HostDiscovery *discovery, QString host) -> QCoro::Task<> {
            co_await discovery->probeHost(host);
        }(&root->discovery, urls.at(kLive)));
        return clock.elapsed();
    }
    // The floor: the run's exchanges through a bare manager. Every host is
    // asked at once, the silent ones are aborted when the heartbeat time-out
    // ends, and the answering host gets a report the size of the client's.
    Cost bareRun() {
        ClientClock clock(farm);
        QEventLoop loop;
        int open = 0;
        auto finish = [&](QNetworkReply *reply) {
            reply->deleteLater();
            if (--open == 0) loop.quit();
        };
        const QUrl live(urls.at(kLive) + QStringLiteral("/light/link"));
        QList<QNetworkReply *> silent;
        for (const QString &host : urls) {
            const QUrl url(host + QStringLiteral("/light/link"));
            QNetworkReply *reply = bare.get(QNetworkRequest(url));
            ++open;
            if (url != live) silent << reply;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, url, live] {
                if (url == live) {
                    QNetworkRequest report(QUrl(urls.at(kLive) + QStringLiteral("/api/v2/domain/report")));
                    report.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                    QNetworkReply *posted = bare.post(report, reportBody());
                    ++open;
                    QObject::connect(posted, &QNetworkReply::finished, &loop, [&, posted] { finish(posted); });
                }
                finish(reply);
            });
        }
        QTimer::singleShot(root->discovery.settings().heartbeatTimeout, &loop, [&] {
            for (QNetworkReply *reply : std::as_const(silent))
                if (!reply->isFinished()) reply->abort();
        });
        loop.exec();
        return clock.elapsed();
    }
    Cost bareHeartbeat() {
        ClientClock clock(farm);
        QEventLoop loop;
        QNetworkReply *reply = bare.get(QNetworkRequest(QUrl(urls.at(kLive) + QStringLiteral("/light/link"))));
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return clock.elapsed();
    }
    // A report as large as the client's for eleven silent hosts.
    QByteArray reportBody() const {
        QByteArray hosts, msgs;
        for (int i = 0; i < kHosts - 1; ++i) {
            hosts += (i ? "," : "") + ('"' + urls.at(i).toUtf8() + '"');
            msgs += (i ? "," : "") + QByteArrayLiteral("\"TimeoutException after 1000 ms: Future not completed\"");
        }
        return "{\"hub_invalid\":[" + hosts + "],\"msg\":[" + msgs + "],\"timestamp\":1,\"sign\":\"0123456789abcdef\"}";
    }
    FarmThread farm;
    QStringList urls;
    vesk::test::TestRoot root;
    QNetworkAccessManager bare;
};

void BM_SingleHeartbeat(benchmark::State &state) {
    World world;
    world.singleHeartbeat(); // connection set-up that happens once per process
    double cpu = 0;
    for (auto _ : state) {
        const Cost cost = world.singleHeartbeat();
        state.SetIterationTime(cost.wall);
        cpu += cost.cpu;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}
BENCHMARK(BM_SingleHeartbeat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DiscoveryOverTwelveHosts(benchmark::State &state) {
    World world;
    world.singleHeartbeat();
    // The single heartbeat, measured here too, is the ratios' base.
    Cost single;
    for (int i = 0; i < 3; ++i) {
        const Cost c = world.singleHeartbeat();
        single.wall += c.wall / 3;
        single.cpu += c.cpu / 3;
    }
    // The same run over the answering host alone: what the silent hosts add
    // is measured against it.
    double alone = 0;
    for (int i = 0; i < 3; ++i) {
        double chosenAt = 0;
        alone += world.discover({world.urls.at(kLive)}, &chosenAt).cpu / 3;
    }
    // The floor, from the same process and hosts.
    world.bareHeartbeat();
    Cost bareSingle, bareRun;
    constexpr int kFloorRuns = 5;
    for (int i = 0; i < kFloorRuns; ++i) {
        bareSingle.cpu += world.bareHeartbeat().cpu / kFloorRuns;
        bareRun.cpu += world.bareRun().cpu / kFloorRuns;
    }
    double settled = 0, wholeRun = 0, cpu = 0;
    for (auto _ : state) {
        double chosenAt = 0;
        // The run itself ends when the silent hosts time out; its CPU counts
        // up to there.
        const Cost run = world.discover(world.urls, &chosenAt);
        if (chosenAt <= 0) {
            state.SkipWithError("discovery chose no host");
            return;
        }
        state.SetIterationTime(chosenAt);
        settled += chosenAt;
        wholeRun += run.wall;
        cpu += run.cpu;
    }
    const double n = double(state.iterations());
    state.counters["single_heartbeat_ms"] = single.wall * 1000;
    state.counters["single_cpu_ms"] = single.cpu * 1000;
    state.counters["ratio"] = settled / n / single.wall;
    state.counters["run_wall_ms"] = wholeRun / n * 1000;
    state.counters["cpu_ms"] = cpu / n * 1000;
    state.counters["cpu_ratio"] = cpu / n / single.cpu;
    state.counters["alone_cpu_ms"] = alone * 1000;
    state.counters["silent_cpu_ratio"] = (cpu / n - alone) / single.cpu;
    state.counters["floor_single_cpu_ms"] = bareSingle.cpu * 1000;
    state.counters["floor_run_cpu_ms"] = bareRun.cpu * 1000;
    state.counters["floor_cpu_ratio"] = bareRun.cpu / bareSingle.cpu;
    state.counters["over_floor"] = cpu / n / bareRun.cpu;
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
