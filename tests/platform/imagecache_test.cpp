/*
 * Drives the image cache with real downloads from servers on this machine and checks the results,
 * the files left in its folder and the requests that arrived. The fixture gives every test a fresh
 * folder and a TLS backend; a test sets answers by path, runs the coroutine of fetch to its end
 * and then asks cachedFile, which answers from the folder. Finished files are put in place by a
 * separate file worker, and two tests hold that worker back to look at the time between download
 * and rename.
 */
#include "platform/fileworker.h"
#include "platform/networkimagecache.h"
#include "rawhttpserver.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(0xFFF8B500);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The cache against the simulated backend over TLS, which its test
// authority signs; images are answers set as faults of their paths.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sim.setTls(true);
        ASSERT_TRUE(sim.listen());
    }

    // The cap of 64 * 1024 = 65536 bytes is what the size tests count against. The backend runs on
    // this machine with a certificate of the test authority, so a fetch from it needs both
    // allowLoopback and extraRoots; two tests take one of them away. VESK_SOURCE_DIR must be set,
    // or the path of the root starts at /sim.
    ImageCacheOptions options(std::chrono::milliseconds timeout = 20s) const {
        ImageCacheOptions o;
        o.folder = dir.filePath(QStringLiteral("images"));
        o.maxBytes = 64 * 1024;
        o.timeout = timeout;
        o.extraRoots = QSslCertificate::fromPath(qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/sim/data/tls/ca.pem"));
        o.allowLoopback = true;
        return o;
    }
    QUrl url(const QString &path) const { return QUrl(sim.baseUrl() + path); }
    void serve(const QString &path, int status, const QByteArray &body) { sim.setFault(path, sim::Fault{status, body}); }
    // The file worker does nothing more until the promise is kept.
    static std::promise<void> holdFileWorker() {
        // A shared future can be copied along with the lambda, a plain one could not. The caller
        // keeps the promise for as long as the hold should last: destroying it also makes the
        // future ready, so a test that ends early does not block the worker for good.
        std::promise<void> release;
        fileWorker().start([held = release.get_future().share()] { held.wait(); });
        return release;
    }
    // Hidden is included so that a temporary file with a leading dot is counted too. A folder that
    // does not exist gives an empty list.
    QStringList filesLeft() const { return QDir(dir.filePath(QStringLiteral("images"))).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    sim::SimBackend sim;
};

} // namespace

TEST_F(ImageCacheTest, MissDownloadsOnceThenHits) {
    const QByteArray png = pngBytes();
    serve(QStringLiteral("/media/ad.png"), 200, png);
    NetworkImageCache cache(options());
    // The backend sets and counts answers by path without the query, while the cache tells files
    // apart by the query as well.
    const QUrl address = url(QStringLiteral("/media/ad.png?v=2"));
    EXPECT_FALSE(cache.cachedFile(address).has_value());

    qint64 lastReceived = 0;
    const ImageFetchResult first = test::runTask(cache.fetch(address, [&](qint64 received, qint64) { lastReceived = received; }));
    ASSERT_TRUE(first.ok()) << int(first.error);
    EXPECT_EQ(readAll(first.file), png);
    EXPECT_EQ(lastReceived, png.size());
    EXPECT_EQ(cache.cachedFile(address), first.file);
    EXPECT_TRUE(first.file.startsWith(dir.filePath(QStringLiteral("images")) + QLatin1Char('/')));

    const ImageFetchResult again = test::runTask(cache.fetch(address));
    EXPECT_EQ(again.file, first.file);
    EXPECT_EQ(sim.receivedCount(QStringLiteral("/media/ad.png")), 1);
    // Another address is another file; a fragment names the same image.
    EXPECT_FALSE(cache.cachedFile(url(QStringLiteral("/media/ad.png?v=3"))).has_value());
    EXPECT_EQ(cache.cachedFile(url(QStringLiteral("/media/ad.png?v=2#top"))), first.file);
    // A new cache over the same folder still holds it.
    EXPECT_EQ(NetworkImageCache(options()).cachedFile(address), first.file);
}

TEST_F(ImageCacheTest, ConcurrentFetchesShareOneDownload) {
    sim.setFault(QStringLiteral("/logo.png"), sim::Fault{200, pngBytes(), 300});
    NetworkImageCache cache(options());
    // Both fetches start before either is awaited, since a QCoro task runs as soon as it is
    // called. Awaiting a before making b would turn the second into a plain hit. Capturing by
    // reference works because the lambda object outlives the run.
    auto both = [&]() -> QCoro::Task<QList<ImageFetchResult>> {
        QCoro::Task<ImageFetchResult> a = cache.fetch(url(QStringLiteral("/logo.png")));
        QCoro::Task<ImageFetchResult> b = cache.fetch(url(QStringLiteral("/logo.png")));
        ImageFetchResult first = co_await std::move(a);
        ImageFetchResult second = co_await std::move(b);
        co_return QList<ImageFetchResult>{first, second};
    };
    const QList<ImageFetchResult> results = test::runTask(both());
    ASSERT_TRUE(results[0].ok() && results[1].ok());
    EXPECT_EQ(results[0].file, results[1].file);
    EXPECT_EQ(sim.receivedCount(QStringLiteral("/logo.png")), 1);
}

TEST_F(ImageCacheTest, FailuresKeepNothingAndAreTriedAgain) {
    const struct {
        const char *path;
        sim::Fault fault;
        ImageFetchError error;
        // The status is reported only with HttpStatus: an empty 200 gives 0, as do an answer over
        // the cap and a dropped connection.
        int status;
    } cases[] = {
        {"/gone.png", sim::Fault{404, QByteArray("<html>not here</html>")}, ImageFetchError::HttpStatus, 404},
        {"/broken.png", sim::Fault{503, QByteArray()}, ImageFetchError::HttpStatus, 503},
        {"/empty.png", sim::Fault{200, QByteArray()}, ImageFetchError::EmptyBody, 0},
        {"/huge.png", sim::Fault{200, QByteArray(64 * 1024 + 1, 'x')}, ImageFetchError::TooLarge, 0},
        {"/dropped.png", sim::Fault{0, std::nullopt, 0, false, false, true}, ImageFetchError::Network, 0},
    };
    NetworkImageCache cache(options());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        sim.setFault(QString::fromLatin1(c.path), c.fault);
        // The second attempt shows that a failure is not remembered: it must send a request of its
        // own and fail in the same way.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Qt itself retries a connection dropped before any answer: count
            // requests that arrive, not how many.
            const int before = sim.receivedCount(QString::fromLatin1(c.path));
            const ImageFetchResult result = test::runTask(cache.fetch(url(QString::fromLatin1(c.path))));
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(result.httpStatus, c.status);
            EXPECT_TRUE(result.file.isEmpty());
            EXPECT_GT(sim.receivedCount(QString::fromLatin1(c.path)), before);
        }
        EXPECT_FALSE(cache.cachedFile(url(QString::fromLatin1(c.path))).has_value());
    }
    EXPECT_EQ(filesLeft(), QStringList());
    // Exactly the cap is still an image.
    serve(QStringLiteral("/cap.png"), 200, QByteArray(64 * 1024, 'x'));
    // These 65536 letters are no picture and still pass: the cache does not judge the content. The
    // 65537 bytes of /huge.png are one too many.
    EXPECT_TRUE(test::runTask(cache.fetch(url(QStringLiteral("/cap.png")))).ok());
}

// Qt's own warnings while one lives (a reply failed twice, for one).
class QtWarnings {
public:
    // Messages go to record instead of the earlier handler until the destructor puts that one
    // back, so nested instances must end in reverse order.
    QtWarnings() { previous = qInstallMessageHandler(&QtWarnings::record); }
    ~QtWarnings() { qInstallMessageHandler(previous); }
    // A Qt message handler is a plain function without an object, so the list has to be static. It
    // outlives the instance, and the test clears it before use.
    static inline QStringList seen;

private:
    static void record(QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg) seen << message;
    }
    QtMessageHandler previous = nullptr;
};

TEST_F(ImageCacheTest, AnAnswerThatIsNoPictureEndsTheReplyOnce) {
    NetworkImageCache cache(options());
    QtWarnings warnings;
    QtWarnings::seen.clear();
    // 204 is a success without a body and still counts as HttpStatus, whereas an empty 200 is
    // EmptyBody.
    for (const int status : {404, 503, 204}) {
        SCOPED_TRACE(status);
        const QString path = QStringLiteral("/status-%1.png").arg(status);
        serve(path, status, status == 204 ? QByteArray() : QByteArray("<html>no picture</html>"));
        const ImageFetchResult result = test::runTask(cache.fetch(url(path)));
        EXPECT_EQ(result.error, ImageFetchError::HttpStatus);
        EXPECT_EQ(result.httpStatus, status);
        // What Qt queued for the reply (its error among it) arrives now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(QtWarnings::seen, QStringList());
}

TEST_F(ImageCacheTest, ServerThatNeverAnswersTimesOut) {
    sim.setFault(QStringLiteral("/slow.png"), sim::Fault{0, std::nullopt, 0, true});
    NetworkImageCache cache(options(300ms));
    const ImageFetchResult result = test::runTask(cache.fetch(url(QStringLiteral("/slow.png"))));
    EXPECT_EQ(result.error, ImageFetchError::TimedOut);
    EXPECT_EQ(filesLeft(), QStringList());
}

TEST_F(ImageCacheTest, TlsIsVerified) {
    serve(QStringLiteral("/ad.png"), 200, pngBytes());
    ImageCacheOptions untrusted = options();
    untrusted.extraRoots.clear(); // the test authority is no system root
    NetworkImageCache cache(untrusted);
    EXPECT_EQ(test::runTask(cache.fetch(url(QStringLiteral("/ad.png")))).error, ImageFetchError::Network);
    // The handshake fails first, so no HTTP request reaches the backend.
    EXPECT_EQ(sim.requestCount(QStringLiteral("/ad.png")), 0);
}

TEST_F(ImageCacheTest, OnlyHttpsOrThisMachineInDevelopment) {
    const struct {
        const char *url;
        bool released, development;
    } cases[] = {
        {"https://cdn.example.com/a.png", true, true},
        {"HTTPS://cdn.example.com/a.png", true, true},
        {"http://cdn.example.com/a.png", false, false},
        {"ftp://cdn.example.com/a.png", false, false},
        {"file:///etc/passwd", false, false},
        {"data:image/png;base64,AAAA", false, false},
        {"https://127.0.0.1:8443/a.png", false, true},
        {"http://127.0.0.1:47080/a.png", false, true},
        {"http://127.9.9.9/a.png", false, true},
        {"http://localhost/a.png", false, true},
        {"http://img.localhost/a.png", false, true},
        {"http://[::1]/a.png", false, true},
        {"http://0.0.0.0/a.png", false, true},
        {"https://localhost./a.png", false, true},
        {"https://2130706433/a.png", false, true}, // 127.0.0.1 written as one number
        {"https://[::ffff:127.0.0.1]/a.png", false, true},
        {"ftp://127.0.0.1/a.png", false, false},
        {"https:///a.png", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NetworkImageCache::isAllowed(QUrl(QString::fromLatin1(c.url)), false), c.released);
        EXPECT_EQ(NetworkImageCache::isAllowed(QUrl(QString::fromLatin1(c.url)), true), c.development);
    }
    // Refused before any request: the simulated backend is this machine.
    serve(QStringLiteral("/ad.png"), 200, pngBytes());
    ImageCacheOptions released = options();
    released.allowLoopback = false;
    NetworkImageCache cache(released);
    EXPECT_EQ(test::runTask(cache.fetch(url(QStringLiteral("/ad.png")))).error, ImageFetchError::Refused);
    EXPECT_FALSE(cache.cachedFile(url(QStringLiteral("/ad.png"))).has_value());
    EXPECT_EQ(sim.receivedCount(QStringLiteral("/ad.png")), 0);
}

TEST_F(ImageCacheTest, StreamedAnswersAndRedirectsMeetTheSameRules) {
    // Over the cap without announcing a length: stopped while it streams.
    test::RawHttpServer stream("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + QByteArray(200 * 1024, 'x'));
    ASSERT_TRUE(stream.listen());
    // A hop to plain http elsewhere is refused like the address itself would be.
    test::RawHttpServer hop("HTTP/1.1 302 Found\r\nLocation: http://images.example.invalid/a.png\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(hop.listen());
    NetworkImageCache cache(options());
    // The body is 200 * 1024 = 204800 bytes and ends only when the connection closes, so its size
    // can be known by counting alone.
    EXPECT_EQ(test::runTask(cache.fetch(stream.url(QStringLiteral("/a.png")))).error, ImageFetchError::TooLarge);
    // Names under .invalid never resolve. Following the hop would end as a network error, so
    // Refused means that the target was checked before it was asked for.
    EXPECT_EQ(test::runTask(cache.fetch(hop.url(QStringLiteral("/a.png")))).error, ImageFetchError::Refused);
    EXPECT_EQ(filesLeft(), QStringList());
}

// The whole file is renamed into place on the file worker, never on the
// caller's thread: the fetch ends once the worker has done it.
TEST_F(ImageCacheTest, TheFileIsCommittedOnTheFileWorker) {
    const QByteArray png = pngBytes();
    serve(QStringLiteral("/media/held.png"), 200, png);
    // The hold must be in place before the fetch starts, or the worker could commit the file
    // before the test looks.
    std::promise<void> release = holdFileWorker();
    NetworkImageCache cache(options());
    bool ended = false;
    // Everything the coroutine uses comes in as a parameter: a lambda's
    // captures go with the lambda, before the coroutine ends.
    auto fetch = [](NetworkImageCache *cache, QUrl address, bool *ended) -> QCoro::Task<ImageFetchResult> {
        ImageFetchResult r = co_await cache->fetch(address);
        *ended = true;
        co_return r;
    }(&cache, url(QStringLiteral("/media/held.png")), &ended);
    // The answer comes at once; the file, unnamed until it is committed,
    // waits for the worker.
    ASSERT_TRUE(test::waitUntil([&] { return sim.receivedCount(QStringLiteral("/media/held.png")) == 1; }));
    // The condition must stay false for the whole 300 ms, while events are still handled and the
    // download can go on.
    EXPECT_FALSE(test::waitUntil([&] { return ended; }, 300ms));
    EXPECT_TRUE(filesLeft().isEmpty());
    EXPECT_FALSE(cache.cachedFile(url(QStringLiteral("/media/held.png"))).has_value());
    release.set_value();
    // The task has been running since the lambda was called; this waits for its end and takes its
    // result.
    const ImageFetchResult result = test::runTask(std::move(fetch));
    ASSERT_TRUE(result.ok()) << int(result.error);
    EXPECT_EQ(readAll(result.file), png);
    EXPECT_EQ(filesLeft().size(), 1);
}

// A cache that goes while its file is with the worker ends the fetch as
// cancelled; the worker still renames the whole file into place.
TEST_F(ImageCacheTest, ACacheThatGoesWhileItsFileIsCommittedLeavesItWhole) {
    const QByteArray png = pngBytes();
    serve(QStringLiteral("/media/late.png"), 200, png);
    std::promise<void> release = holdFileWorker();
    // Lives outside the block, since the coroutine writes to it after the cache is gone.
    std::optional<ImageFetchResult> result;
    {
        // At the end of the block the task object goes first, then the cache. Losing the task
        // object does not stop the coroutine, which still has to write its result.
        NetworkImageCache cache(options());
        auto fetch = [](NetworkImageCache *cache, QUrl address, std::optional<ImageFetchResult> *result) -> QCoro::Task<> {
            *result = co_await cache->fetch(address);
        }(&cache, url(QStringLiteral("/media/late.png")), &result);
        ASSERT_TRUE(test::waitUntil([&] { return sim.receivedCount(QStringLiteral("/media/late.png")) == 1; }));
        // The condition never holds, so this only lets events run for 100 ms, time for the body to
        // arrive and be handed to the worker. The returned false is expected.
        test::waitUntil([] { return false; }, 100ms);
    }
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error, ImageFetchError::Cancelled);
    // The rename happens on the worker at some moment after the release, so the folder is polled.
    // A whole file at the end shows that the commit does not need the cache any more.
    ASSERT_TRUE(test::waitUntil([&] { return filesLeft().size() == 1; }));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("images/") + filesLeft().first())), png);
}
