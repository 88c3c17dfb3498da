/*
 * Talks to the simulated helper over a real local socket and checks its replies, its record of
 * requests and its log. The client collects decoded reply frames in arrival order, and the tests
 * pump the event loop until enough have come or the connection ends. Client and helper share the
 * test's thread, so neither makes progress unless the loop runs. Scripted delays, silence and
 * dropped connections are covered as well as frames that are too large.
 */
#include "runner/corelibrarypath.h"
#include "runner/helperframe.h"
#include "sim/helper/simhelper.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::waitUntil;

namespace {
// A bare client speaking frames to the simulated helper.
struct RawClient {
    QLocalSocket socket;
    HelperFrameReader reader;
    QList<QJsonObject> frames;

    explicit RawClient(const QString &path) {
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            // One readyRead may bring part of a frame or several at once. The reader keeps an
            // unfinished tail for the next call, and the loop takes out every complete frame.
            reader.append(socket.readAll());
            while (auto f = reader.next()) frames << *f;
        });
        socket.connectToServer(path);
    }
    // The caller picks the id, and the reply carries it back, which is how answers are matched
    // when they arrive out of order.
    void send(qint64 id, const QString &op, const QStringList &args) {
        socket.write(encodeHelperFrame({{"id", id}, {"op", op}, {"args", QJsonArray::fromStringList(args)}}));
    }
};
} // namespace

TEST(SimHelper, AnswersRefusesAndRecords) {
    QTemporaryDir dir;
    const QString core = coreLibraryPath();
    sim::SimHelper helper(core);
    // The log is set before listening, so that no request can arrive unlogged.
    ASSERT_TRUE(helper.setLogFile(dir.filePath("helper.log")));
    ASSERT_TRUE(helper.listen(dir.filePath("s")));
    helper.setVersion("2.0", "20");
    RawClient client(dir.filePath("s"));
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QLocalSocket::ConnectedState; }));

    // The ids in the expected replies are the row positions counted from 1, so a row added in the
    // middle shifts all those after it.
    struct Case {
        const char *op;
        QStringList args;
        QJsonObject expected;
    } cases[] = {
        {"getVersion", {}, {{"id", 1}, {"result", QJsonArray{"2.0", "20"}}}},
        {"access", {core}, {{"id", 2}, {"result", QJsonArray{true, QJsonValue::Null, QJsonValue::Null}}}},
        {"setForce", {core, "on"}, {{"id", 3}, {"result", QJsonArray{}}}},
        {"setForce", {"/tmp/evil.so", "on"}, {{"id", 4}, {"error", "core library path refused"}}},
        {"setForce", {core}, {{"id", 5}, {"error", "wrong number of arguments"}}},
        {"launchMissiles", {core}, {{"id", 6}, {"error", "unknown operation"}}},
    };
    qint64 id = 1;
    for (const Case &c : cases) client.send(id++, c.op, c.args);
    ASSERT_TRUE(waitUntil([&] { return client.frames.size() == int(std::size(cases)); }));
    // Comparing by index works because no operation is scripted here, and the replies then come in
    // the order of the requests.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].op);
        EXPECT_EQ(client.frames[i], cases[i].expected);
    }
    // Refused requests are recorded too: all three setForce calls appear, though only the first
    // was accepted, and so does the unknown operation.
    EXPECT_EQ(helper.ops(), (QStringList{"getVersion", "access", "setForce", "setForce", "setForce", "launchMissiles"}));

    QFile log(dir.filePath("helper.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    // The log has one JSON object per line in request order, so index 2 is the third request, the
    // accepted setForce.
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object(), (QJsonObject{{"op", "setForce"}, {"args", QJsonArray{core, "on"}}}));
    // The log holds the arguments of calls, so group and others must have no read permission.
    EXPECT_EQ(log.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(SimHelper, ScriptedBehaviours) {
    QTemporaryDir dir;
    const QString core = coreLibraryPath();
    sim::SimHelper helper(core);
    ASSERT_TRUE(helper.listen(dir.filePath("s")));
    helper.script("iosOn", sim::SimHelper::Behaviour::Never);
    helper.script("setHive", sim::SimHelper::Behaviour::Delay, 100);
    helper.script("iosOff", sim::SimHelper::Behaviour::Drop);
    RawClient client(dir.filePath("s"));
    client.send(1, "iosOn", {core, "0"});
    client.send(2, "setHive", {core, "1", "2", "3", "off"});
    client.send(3, "setForce", {core, "on"});
    // Three requests bring two replies, since iosOn stays silent. The delay on setHive does not
    // hold up setForce, which was sent after it.
    ASSERT_TRUE(waitUntil([&] { return client.frames.size() == 2; }));
    EXPECT_EQ(client.frames[0].value("id").toInt(), 3); // the delayed one comes after
    EXPECT_EQ(client.frames[1].value("id").toInt(), 2);
    client.send(4, "iosOff", {core});
    EXPECT_TRUE(waitUntil([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }));

    // A delay carries its milliseconds in the second half of the pair. Text that is not a number
    // after the colon, or an unknown word, yields no value.
    EXPECT_EQ(sim::SimHelper::parseBehaviour("delay:250"), (std::pair{sim::SimHelper::Behaviour::Delay, 250}));
    EXPECT_FALSE(sim::SimHelper::parseBehaviour("delay:x").has_value());
    EXPECT_FALSE(sim::SimHelper::parseBehaviour("sometimes").has_value());
}

TEST(SimHelper, OversizedFrameClosesTheConnection) {
    QTemporaryDir dir;
    sim::SimHelper helper(coreLibraryPath());
    ASSERT_TRUE(helper.listen(dir.filePath("s")));
    RawClient client(dir.filePath("s"));
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QLocalSocket::ConnectedState; }));
    // The length is passed explicitly because the literal contains zero bytes, which would end it
    // early. No body follows, so the helper has to close on the announced size alone.
    client.socket.write(QByteArray("\x00\x20\x00\x01", 4)); // just over 1 MiB announced
    EXPECT_TRUE(waitUntil([&] { return client.socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(helper.records().isEmpty());
}
