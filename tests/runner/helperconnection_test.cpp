/*
 * Runs a HelperConnection against a scripted server in the same process and event loop. The peer
 * only collects requests; each test writes the answers itself, as good or broken frames, or
 * destroys the peer to play a lost helper. The tests tell two outcomes apart: interrupted, where
 * the connection keeps retrying, and invalidated, where it is finished. Because both ends share
 * one thread, progress is made only while waitUntil or qWait runs the event loop.
 */
#include "runner/helperconnection.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>

#include <unistd.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {
// A helper end that answers every request with what the test says.
struct ScriptedPeer {
    QLocalServer server;
    // The server owns the socket; this pointer turns null when the socket is deleted. It is also
    // null until the server side has seen the connection, which may be later than the client side,
    // so tests wait for it before writing.
    QPointer<QLocalSocket> client;
    HelperFrameReader reader;
    QList<QJsonObject> requests;

    explicit ScriptedPeer(const QString &path) {
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QLocalSocket::readyRead, [this] {
                // One read may bring part of a frame or several frames, so the reader keeps the
                // rest and is emptied in a loop.
                reader.append(client->readAll());
                while (auto f = reader.next()) requests << *f;
            });
        });
    }
};

// Five retries 20 ms apart: a lost helper is given up after about 100 ms.
HelperTimings quick() {
    HelperTimings t;
    t.connectTimeout = std::chrono::milliseconds(1000);
    t.retryInterval = std::chrono::milliseconds(20);
    t.retryAttempts = 5;
    return t;
}
} // namespace

TEST(HelperConnection, MatchesAnswersByIdAndSkipsErrorAnswers) {
    QTemporaryDir dir;
    ScriptedPeer peer(dir.filePath("s"));
    HelperConnection connection(dir.filePath("s"), ::getuid(), false, quick());
    // Starts as a text so that a callback without an error, which stores nullopt, can be told from
    // one that has not run yet.
    std::optional<QString> error = QStringLiteral("pending");
    connection.establish([&](std::optional<QString> e) { error = e; });
    ASSERT_TRUE(waitUntil([&] { return !error || *error != "pending"; }));
    ASSERT_FALSE(error.has_value());

    QStringList got;
    connection.send("getVersion", {}, [&](const QJsonArray &r) { got << "a:" + r.at(0).toString(); });
    connection.send("access", {"/p"}, [&](const QJsonArray &r) { got << "b:" + r.at(0).toString(); });
    connection.send("iosOn", {"/p", "0"}, [&](const QJsonArray &) { got << "c"; });
    ASSERT_TRUE(waitUntil([&] { return peer.requests.size() == 3; }));
    EXPECT_EQ(peer.requests[1].value("op").toString(), "access");
    EXPECT_EQ(peer.requests[1].value("args").toArray(), QJsonArray{"/p"});
    // Ids are read back from the requests, so the test does not depend on how the connection
    // numbers them.
    const auto id = [&](int i) { return peer.requests[i].value("id"); };
    // Answers go out in the order second, third, first, so only matching by id can pair them with
    // their callbacks.
    peer.client->write(encodeHelperFrame({{"id", id(1)}, {"result", QJsonArray{"second"}}}));
    peer.client->write(encodeHelperFrame({{"id", id(2)}, {"error", "refused"}}));
    peer.client->write(encodeHelperFrame({{"id", id(0)}, {"result", QJsonArray{"first"}}}));
    peer.client->write(encodeHelperFrame({{"id", 999}, {"result", QJsonArray{}}})); // nobody asked
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    // Both expected answers are in; the pause gives the unknown id 999 time to do harm and the
    // refused request time to call its handler wrongly.
    QTest::qWait(50);
    EXPECT_EQ(got, (QStringList{"b:second", "a:first"}));
    EXPECT_TRUE(connection.isValid());
}

// Each case answers an open request with bytes that cannot be a valid answer. The first two fail
// as frames: 00 10 00 01 announces 1,048,577 bytes, one more than 1 MiB, and the second has a
// correct length of 3 but a body that is not JSON. The last two are sound frames with unusable
// content.
TEST(HelperConnection, BrokenAnswersInvalidate) {
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"oversized", QByteArray("\x00\x10\x00\x01", 4)},
        {"not JSON", QByteArray("\x00\x00\x00\x03{x}", 7)},
        {"no id", encodeHelperFrame({{"result", QJsonArray{}}})},
        {"result not a list", encodeHelperFrame({{"id", 1}, {"result", "x"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ScriptedPeer peer(dir.filePath("s"));
        HelperConnection connection(dir.filePath("s"), ::getuid(), false, quick());
        QSignalSpy invalidated(&connection, &HelperConnection::invalidated);
        QSignalSpy interrupted(&connection, &HelperConnection::interrupted);
        bool established = false;
        connection.establish([&](std::optional<QString> e) { established = !e; });
        ASSERT_TRUE(waitUntil([&] { return established && peer.client; }));
        bool answered = false;
        // Leaves a request open, to show that its handler is not called when the connection
        // breaks.
        connection.send("access", {"/p"}, [&](const QJsonArray &) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return !peer.requests.isEmpty(); }));
        peer.client->write(c.bytes);
        ASSERT_TRUE(waitUntil([&] { return invalidated.count() == 1; }));
        EXPECT_FALSE(connection.isValid());
        // A peer that talks nonsense is not retried as a lost one would be, so no interruption is
        // reported.
        EXPECT_EQ(interrupted.count(), 0);
        EXPECT_FALSE(answered);
        // The connection must also close its socket, which the peer sees as a disconnect.
        EXPECT_TRUE(waitUntil([&] { return peer.client->state() == QLocalSocket::UnconnectedState; }));
    }
}

// A helper that goes away is retried on its own for a bounded window from the
// loss: sends meanwhile neither restart the window nor go out, a helper back
// in time gets what was queued, one that stays away invalidates the
// connection, however steadily the caller keeps sending.
TEST(HelperConnection, LostHelperIsRetriedForABoundedWindowWhateverIsSent) {
    struct Case {
        const char *name;
        bool sendsMeanwhile;
        bool comesBack;
    } cases[] = {
        {"stays away, nothing sent", false, false},
        {"stays away, steady sends", true, false},
        {"comes back, steady sends", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("s");
        auto peer = std::make_unique<ScriptedPeer>(path);
        HelperTimings timings = quick();
        // 20 s is longer than the 10 s wait below, so in that case the connection cannot give up
        // before the peer is back.
        timings.retryAttempts = c.comesBack ? 1000 : 5; // a window of 20 s, or of 100 ms
        HelperConnection connection(path, ::getuid(), false, timings);
        QSignalSpy invalidated(&connection, &HelperConnection::invalidated);
        QSignalSpy interrupted(&connection, &HelperConnection::interrupted);
        bool established = false;
        connection.establish([&](std::optional<QString> e) { established = !e; });
        ASSERT_TRUE(waitUntil([&] { return established && peer->client; }));

        // Destroying the peer takes both the listening server and the accepted socket, so retries
        // find nobody until a new peer listens on the same path.
        peer.reset(); // the helper is killed with its connection
        ASSERT_TRUE(waitUntil([&] { return interrupted.count() == 1; }));
        EXPECT_TRUE(connection.helperAway());
        // A send every few milliseconds, well inside the retry interval.
        QElapsedTimer pace;
        pace.start();
        int sent = 0;
        const bool settled = waitUntil([&] {
            // Sends are 5 ms apart and retries 20 ms, so if a send restarted the window, the 100
            // ms would never run out.
            if (c.sendsMeanwhile && !peer && pace.elapsed() >= 5) {
                connection.send("getStatus", {"/p"});
                ++sent;
                pace.restart();
            }
            // The peer returns right after the tenth send, and sending stops once it exists, so
            // exactly ten requests are queued.
            if (c.comesBack && sent == 10 && !peer) peer = std::make_unique<ScriptedPeer>(path);
            // Ends on either outcome; the checks below decide which one the case should have had.
            return invalidated.count() > 0 || (peer && peer->requests.size() >= 10 && !connection.helperAway());
        }, std::chrono::seconds(10));
        ASSERT_TRUE(settled);
        if (c.comesBack) {
            EXPECT_EQ(invalidated.count(), 0);
            EXPECT_TRUE(connection.isValid());
            // Each queued send arrives once: none lost during the absence and none repeated by the
            // retries.
            EXPECT_EQ(peer->requests.size(), 10);
            EXPECT_EQ(peer->requests.first().value("op").toString(), "getStatus");
        } else {
            EXPECT_EQ(invalidated.count(), 1);
            EXPECT_FALSE(connection.isValid());
            EXPECT_FALSE(connection.helperAway());
        }
    }
}
