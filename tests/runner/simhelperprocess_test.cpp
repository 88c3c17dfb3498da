/*
 * Starts the simulated helper as a separate process and drives it through the plugin, from the
 * first call to its exit on request. The log it leaves behind then shows which operations reached
 * it. A second test gives the program unusable options and expects it to quit with an error
 * status.
 */
#include "helperbridgefixture.h"

#include <QFile>
#include <QProcess>

using namespace vesk;
using namespace vesk::test;

namespace {
// The program is expected in the same directory as the test executable.
QString simHelperProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/vesk-sim-helper"); }
} // namespace

// The executable stand-in, as the demo and whole-process tests start it.
TEST_F(HelperBridgeTest, SimHelperProgramServesThePluginAndExitsOnRequest) {
    const QString log = dir.filePath("helper.log");
    QProcess process;
    process.setProgram(simHelperProgram());
    process.setArguments({"--socket", socketPath, "--log", log, "--version", "0.1:0.1", "--script", "iosOn=never",
                          "--tunnel-stays-down"});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // The process has started before it listens. The socket file is the sign that it can be
    // reached, so the plugin is made only after it appears.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(socketPath); }));

    makePlugin();
    EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
    const MethodResult on = call("on");
    ASSERT_TRUE(on.isError());
    EXPECT_EQ(on.code, "xpc_timeout");
    // Told so, it reports its tunnel down after a start.
    const MethodResult status = call("get_status");
    ASSERT_TRUE(status.isValue());
    EXPECT_EQ(status.value, QVariant(false));
    // The helper reports an older build: it is replaced, and the old one told to exit.
    EXPECT_TRUE(call("access").isValue());
    // Version 0.1 is below the expected build, so the check that comes with "access" leads to
    // exitHelper and the process ends by itself with status 0.
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitCode(), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The log is read after the process has ended, so its last line is in it. The iosOn that timed
    // out is listed as well, because requests are logged whether or not they are answered.
    QStringList ops;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty()) ops << QJsonDocument::fromJson(line).object().value("op").toString();
    EXPECT_EQ(ops, (QStringList{"setToken", "iosOn", "getStatus", "getVersion", "access", "exitHelper"}));
}

TEST(SimHelperProgram, RefusesBadOptions) {
    // The rows are a missing socket, an unknown behaviour word and a version without its second
    // half after a colon.
    const QStringList bad[] = {
        {"--log", "/tmp/x"},
        {"--socket", "/tmp/x.sock", "--log", "/tmp/x", "--script", "iosOn=sometimes"},
        {"--socket", "/tmp/x.sock", "--log", "/tmp/x", "--version", "1"},
    };
    for (const QStringList &args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess process;
        process.start(simHelperProgram(), args);
        // Options that were wrongly accepted would leave the program serving, and this wait would
        // then fail after ten seconds.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
    }
}
