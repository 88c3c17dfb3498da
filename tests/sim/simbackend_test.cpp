/*
 * Sends real HTTP requests to the simulated backend and checks its signature test, its scripted
 * faults, its fixture lookup and its request log. The first three tests run the backend as an
 * object in the test process; the last starts it as a separate program and steers it through its
 * control route. Targets and POST fields are signed with signRequest and kSimSignTable, then sent
 * with fetch, which returns once the exchange has ended. Replies and recorded requests can
 * therefore be compared in sending order.
 */
#include "simclient.h"

#include "app/backend/signrequest.h"
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

TEST(SimBackend, ChecksEverySignature) {
    sim::SimBackend backend;
    ASSERT_TRUE(backend.listen());
    const QString base = backend.baseUrl();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString good = signRequest(QStringLiteral("/light/link?app=vesk"), now, kSimSignTable);
    QString tampered = good;
    // The letter changes after signing and the sign stays, so the refusal shows that the query
    // values are covered by it.
    tampered.replace(QStringLiteral("app=vesk"), QStringLiteral("app=vesj"));

    OrderedMap fields{{QStringLiteral("b"), QStringLiteral("\u4e2d")}, {QStringLiteral("a"), 1}};
    // The argument is computed before the insert, so the sign covers b and a but not itself.
    fields.insert(QStringLiteral("sign"), signRequest(fields, 2, now, kSimSignTable));
    const QByteArray goodPost = toCompactJson(QVariant::fromValue(fields)).toUtf8();
    // Puts 2 in place of the signed 1 and keeps the old sign, which no longer fits the body.
    fields.insert(QStringLiteral("a"), 2);
    const QByteArray badPost = toCompactJson(QVariant::fromValue(fields)).toUtf8();

    struct Case {
        const char *name;
        QString target;
        QByteArray method;
        QByteArray body;
        int status;
    } cases[] = {
        {"signed GET", good, "GET", {}, 200},
        {"tampered GET", tampered, "GET", {}, 403},
        {"unsigned GET", QStringLiteral("/light/link?app=vesk"), "GET", {}, 403},
        {"signed POST", QStringLiteral("/api/v2/domain/report"), "POST", goodPost, 200},
        {"tampered POST", QStringLiteral("/api/v2/domain/report"), "POST", badPost, 403},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SimReply a = fetch(base + c.target, c.method, c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.contentType, QByteArrayLiteral("application/json; charset=utf-8"));
        EXPECT_FALSE(a.body.contains('\n'));
        if (c.status == 403) {
            EXPECT_EQ(a.text(QStringLiteral("reason")), QStringLiteral("invalid sign"));
        }
    }
    // Refused requests are recorded too: three GETs and two POSTs make five, and index 3 is the
    // signed POST.
    ASSERT_EQ(backend.requests().size(), 5);
    EXPECT_EQ(backend.requests()[0].target, good); // the raw target, as sent
    EXPECT_EQ(backend.requests()[3].body, QString::fromUtf8(goodPost));
}

// A cut answer promises its whole length and stops halfway through the body.
TEST(SimBackend, CutFaultStopsTheAnswerHalfway) {
    sim::SimBackend backend;
    ASSERT_TRUE(backend.listen());
    const QString target = signRequest(QStringLiteral("/light/link?app=vesk"), QDateTime::currentMSecsSinceEpoch(), kSimSignTable);
    const SimReply whole = fetch(backend.baseUrl() + target);
    ASSERT_EQ(whole.status, 200);
    sim::Fault cut;
    cut.cut = true;
    cut.times = 1;
    // The fault is set on the bare path and still meets the signed target, which carries a query.
    backend.setFault(QStringLiteral("/light/link"), cut);
    const SimReply half = fetch(backend.baseUrl() + target);
    EXPECT_LT(half.body.size(), whole.body.size());
    // Half a JSON object does not parse, so json() gives an empty object.
    EXPECT_FALSE(half.json().contains(QStringLiteral("mark")));
    EXPECT_EQ(fetch(backend.baseUrl() + target).body, whole.body); // once only
}

TEST(SimBackend, FixtureNamesFromRequestsStayInsideTheDataFolder) {
    // <tmp>/data is the data folder; <tmp>/secret.json lies outside it, one
    // "translation-x" folder away from a language that climbs out.
    QTemporaryDir dir;
    // The climb goes from translation-x to data and from there to the temporary folder. Where the
    // system resolves each step, a missing translation-x would make the open fail by itself and
    // the test would prove nothing.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data/translation-x")));
    QFile secret(dir.filePath(QStringLiteral("secret.json")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write(R"({"status":"ok","data":{"secret":"1"}})");
    secret.close();
    sim::SimBackend backend;
    backend.setDataDir(dir.filePath(QStringLiteral("data")));
    ASSERT_TRUE(backend.listen());
    const SimReply a = SimClient(backend).get(QStringLiteral("/api/all/translation?lang=x/../../secret&source=app"));
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.body.contains("secret")) << a.body.toStdString();
}

TEST(SimBackend, ExecutableServesScriptsFaultsAndLogs) {
    const QString bin = qEnvironmentVariable("VESK_BIN_DIR") + QStringLiteral("/vesk-sim-backend");
    if (!QFile::exists(bin)) GTEST_SKIP() << "vesk-sim-backend not built";
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("requests.jsonl"));
    QProcess process;
    // Port 0 lets the system pick a free port; the program prints the chosen address as its first
    // line, which is read below.
    process.start(bin, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), log,
                        QStringLiteral("--data"), sim::SimBackend::defaultDataDir()});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return process.canReadLine(); }));
    const QString base = QString::fromUtf8(process.readLine()).trimmed();
    ASSERT_TRUE(base.startsWith(QStringLiteral("http://127.0.0.1:")));

    const SimReply scripted = fetch(base + QStringLiteral("/__sim/fault"), "POST",
                                    R"({"path":"/light/dispatch/v2?cmd=const","status":503,"times":1})");
    EXPECT_EQ(scripted.status, 200);
    const QString config = signRequest(QStringLiteral("/light/dispatch/v2?cmd=const&active=true"), QDateTime::currentMSecsSinceEpoch(), kSimSignTable);
    // The fault names only cmd=const, yet it applies to the longer signed query. With times at 1
    // it is used up here, so the same target succeeds next.
    EXPECT_EQ(fetch(base + config).status, 503);
    const SimReply second = fetch(base + config);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.text(QStringLiteral("status")), QStringLiteral("ok"));

    QFile file(log);
    ASSERT_TRUE(waitUntil([&] { return file.exists() && file.size() > 0; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QJsonObject> lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    // The control request is logged as well: entry 0 is the fault script, entry 1 the 503 and
    // entry 2 the 200.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].value(QStringLiteral("target")).toString(), config);
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toInt(), 503);
    EXPECT_EQ(lines[2].value(QStringLiteral("status")).toInt(), 200);

    // A fault may only change the answer's Content-Type, once.
    EXPECT_EQ(fetch(base + QStringLiteral("/__sim/fault"), "POST",
                    R"({"path":"/light/dispatch/v2","contentType":"application/json","times":1})").status, 200);
    // This fault names no status, so the usual answer goes out with only its header replaced.
    const SimReply bare = fetch(base + config);
    EXPECT_EQ(bare.status, 200);
    EXPECT_EQ(bare.contentType, QByteArrayLiteral("application/json"));
    EXPECT_EQ(bare.text(QStringLiteral("status")), QStringLiteral("ok"));
    EXPECT_EQ(fetch(base + config).contentType, QByteArrayLiteral("application/json; charset=utf-8"));
    // The server is still running here; waiting for its end comes before the temporary folder with
    // its log is removed.
    process.kill();
    process.waitForFinished();
}

} // namespace
} // namespace vesk::test
