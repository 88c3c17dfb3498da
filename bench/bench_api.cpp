// Signing and answer decoding, and the cost of one request through ApiClient
// next to the bare Qt request it wraps, both against the simulated backend.
#include "app/backend/apiclient.h"
#include "app/backend/hoststate.h"
#include "app/backend/signrequest.h"
#include "sim/backend/simbackend.h"
#include "support/testroot.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>
#include <cstdio>

using namespace vesk;

namespace {

const QString kTable = QStringLiteral("~QWERTYUIOP");
// Both pointers refer to objects on main's stack, set before the benchmarks run and valid until
// main returns.
sim::SimBackend *g_backend = nullptr;
ApiClient *g_api = nullptr;

// Lets plain benchmark code block on a coroutine: the event loop keeps turning, so network replies
// can arrive, and sleeps between events. T cannot be void, because the result is kept in an
// optional.
template <typename T> T await(QCoro::Task<T> task) {
    bool done = false;
    std::optional<T> value;
    auto wrapper = [&]() -> QCoro::Task<> {
        value = co_await std::move(task);
        done = true;
    }();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*value);
}

// Each call makes its own manager, so no connection is kept from one request to the next and
// connecting is part of the cost.
QCoro::Task<int> bareGet(QString url) {
    QNetworkAccessManager nam;
    // The address is already percent-encoded. Strict parsing leaves a malformed one invalid
    // instead of repairing it.
    QNetworkReply *reply = nam.get(QNetworkRequest(QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode)));
    co_await reply;
    // Without an HTTP answer the attribute is missing and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is taken and dropped, so that reading it counts towards the bare request too.
    reply->readAll();
    reply->deleteLater();
    co_return status;
}

GetOptions heartbeatOptions() {
    GetOptions o;
    o.rawBody = true;
    return o;
}

// The path is built outside the loop and the time is fixed, so each iteration signs identical
// input and only signing is timed.
void BM_SignGet(benchmark::State &state) {
    const QString path = QStringLiteral("/light/dispatch/v2?cmd=nodev2&token=abcdef0123456789&app=vesk&version=1.0.0&lang=en&platform=macos&device=0123456789abcdef0123456789abcdef&channel=seo");
    for (auto _ : state) benchmark::DoNotOptimize(signRequest(path, 1700000000123, kTable));
}
BENCHMARK(BM_SignGet);

void BM_SignPostV2(benchmark::State &state) {
    for (auto _ : state) {
        // Built anew in each iteration, so the figure covers filling the map as well as signing
        // it.
        OrderedMap body{{QStringLiteral("email"), QStringLiteral("user@example.com")}, {QStringLiteral("code"), QStringLiteral("123456")},
                        {QStringLiteral("app"), QStringLiteral("vesk")}, {QStringLiteral("version"), QStringLiteral("1.0.0")},
                        {QStringLiteral("lang"), QStringLiteral("en")}, {QStringLiteral("platform"), QStringLiteral("macos")},
                        {QStringLiteral("device"), QStringLiteral("0123456789abcdef0123456789abcdef")}, {QStringLiteral("channel"), QStringLiteral("seo")}};
        benchmark::DoNotOptimize(signRequest(body, 2, 1700000000123, kTable));
    }
}
BENCHMARK(BM_SignPostV2);

void BM_DecodeResult(benchmark::State &state) {
    QByteArray body = R"({"status":"ok","data":{"nodes":[)";
    // The comma goes before each entry but the first (i = 0), which keeps the array of 50 nodes
    // valid JSON.
    for (int i = 0; i < 50; ++i) body += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"name":"node )" + QByteArray::number(i) + R"(","host":"n.example","port":443})";
    body += "]}}";
    for (auto _ : state) benchmark::DoNotOptimize(decodeApiBody(body, "application/json; charset=utf-8"));
    // Total bytes decoded, from which the library derives a throughput.
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeResult);

void BM_RequestBareQt(benchmark::State &state) {
    // Signed once before the loop: the repeats send the same address, and signing stays out of the
    // bare figure.
    const QString url = g_backend->baseUrl() + signRequest(QStringLiteral("/light/link"), QDateTime::currentMSecsSinceEpoch(), kTable);
    for (auto _ : state) benchmark::DoNotOptimize(await(bareGet(url)));
}
BENCHMARK(BM_RequestBareQt)->Unit(benchmark::kMillisecond);

void BM_RequestApiClient(benchmark::State &state) {
    // Asks for the same path as the bare benchmark, so the two times can be compared.
    for (auto _ : state) benchmark::DoNotOptimize(await(g_api->sendGetRequest(QStringLiteral("/light/link"), heartbeatOptions())));
}
BENCHMARK(BM_RequestApiClient)->Unit(benchmark::kMillisecond);

// Alternating rounds so both see the same machine state.
void printRatio() {
    const QString url = g_backend->baseUrl() + signRequest(QStringLiteral("/light/link"), QDateTime::currentMSecsSinceEpoch(), kTable);
    constexpr int rounds = 200;
    qint64 bareNs = 0, apiNs = 0;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        await(bareGet(url));
        bareNs += t.nsecsElapsed();
        t.start();
        await(g_api->sendGetRequest(QStringLiteral("/light/link"), heartbeatOptions()));
        apiNs += t.nsecsElapsed();
    }
    // Nanosecond totals become mean milliseconds: 400,000,000 ns over 200 rounds is 2 ms. With 2
    // ms bare and 2.5 ms through the client, the overhead is 0.5 ms and the ratio 1.25.
    const double bare = bareNs / 1e6 / rounds, api = apiNs / 1e6 / rounds;
    std::printf("request on loopback: bare Qt %.3f ms, ApiClient %.3f ms, overhead %.3f ms, ratio %.2f\n", bare, api, api - bare, api / bare);
}

} // namespace

// The backend must listen before its base URL is used, and both globals must be set before any
// benchmark runs. It is declared ahead of the test root, so the client is destroyed before the
// server it talks to.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    sim::SimBackend backend;
    if (!backend.listen()) return 1;
    g_backend = &backend;
    // The client as the application builds it, over the tests' platform fakes.
    test::TestRoot root;
    root.useHost(backend.baseUrl());
    g_api = &root->api;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs after the registered benchmarks, whichever of them the command line's filter selected.
    printRatio();
    benchmark::Shutdown();
    return 0;
}
