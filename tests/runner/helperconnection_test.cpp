#include "runner/helperconnection.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {
// A helper end that answers every request with what the test says.
struct ScriptedPeer {
    QLocalServer server;
    QPointer<QLocalSocket> client;
    HelperFrameReader reader;
    QList<QJsonObject> requests;

    explicit ScriptedPeer(const QString &path) {
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QLocalSocket::readyRead, [this] {
                reader.append(client->readAll());
                while (auto f = reader.next()) requests << *f;
            });
        });
    }
};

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
    const auto id = [&](int i) { return peer.requests[i].value("id"); };
    peer.client->write(encodeHelperFrame({{"id", id(1)}, {"result", QJsonArray{"second"}}}));
    peer.client->write(encodeHelperFrame({{"id", id(2)}, {"error", "refused"}}));
    peer.client->write(encodeHelperFrame({{"id", id(0)}, {"result", QJsonArray{"first"}}}));
    peer.client->write(encodeHelperFrame({{"id", 999}, {"result", QJsonArray{}}})); // nobody asked
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(got, (QStringList{"b:second", "a:first"}));
    EXPECT_TRUE(connection.isValid());
}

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
        connection.send("access", {"/p"}, [&](const QJsonArray &) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return !peer.requests.isEmpty(); }));
        peer.client->write(c.bytes);
        ASSERT_TRUE(waitUntil([&] { return invalidated.count() == 1; }));
        EXPECT_FALSE(connection.isValid());
        EXPECT_EQ(interrupted.count(), 0);
        EXPECT_FALSE(answered);
        EXPECT_TRUE(waitUntil([&] { return peer.client->state() == QLocalSocket::UnconnectedState; }));
    }
}
