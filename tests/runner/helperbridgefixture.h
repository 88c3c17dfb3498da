/*
 * Wires a VPNPlugin to a simulated helper over a socket in a temporary directory, with a scripted
 * installer and short waits. A test prepares the helper and installer, calls startHelper and
 * makePlugin, then drives the plugin through call or callAtOnce and reads what reached the helper
 * from its records. Lines the plugin prints collect in one shared list, which is searched for the
 * token when the test ends.
 */
#pragma once
#include "fakehelperinstaller.h"
#include "platform/corelibrarypath.h"
#include "runner/vpnplugin.h"
#include "sim/helper/simhelper.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QJsonDocument>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace vesk::test {

// The VPN plugin against the simulated helper on a private socket, with the
// bridge's waits shortened.
class HelperBridgeTest : public ::testing::Test {
protected:
    static HelperTimings fastTimings() {
        HelperTimings t;
        t.callTimeout = std::chrono::milliseconds(400);
        t.versionTimeout = std::chrono::milliseconds(400);
        t.reconnectDelay = std::chrono::milliseconds(150);
        t.connectTimeout = std::chrono::milliseconds(1000);
        t.retryInterval = std::chrono::milliseconds(40);
        // 200 retries 40 ms apart keep looking for a lost helper for about 8 s, far longer than
        // the pauses in the tests, so a helper restarted after a pause is still found.
        t.retryAttempts = 200;
        return t;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        socketPath = dir.filePath(QStringLiteral("helper.sock"));
        // Created but not yet listening, so a test can set versions or scripted behaviour before
        // anything connects.
        helper = std::make_unique<sim::SimHelper>(coreLibraryPath());
        installer = std::make_shared<FakeHelperInstaller>();
    }

    void TearDown() override {
        // The plugin goes before the helper, so that closing the helper is not taken for a loss to
        // recover from.
        plugin.reset();
        helper.reset();
        for (const QString &line : printed)
            EXPECT_FALSE(line.contains(QLatin1String(kToken))) << "a printed line holds the token";
    }

    HelperEnvironment environment() {
        HelperEnvironment env;
        env.socketPath = socketPath;
        env.helperUid = 0;
        // The simulated helper runs as the user of the test, not as uid 0, so the peer check has
        // to accept that user.
        env.allowUserPeer = true;
        // Shared with the plugin, so a test can still change present or the scripted outcomes
        // after makePlugin.
        env.installer = installer;
        env.xpc = QORXPC{QStringLiteral("1.0.0"), QStringLiteral("1")};
        env.dylib = coreLibraryPath();
        env.timings = fastTimings();
        env.print = [this](const QString &line) { printed << line; };
        return env;
    }

    // A failed ASSERT here leaves only this function; the test itself goes on.
    void startHelper() { ASSERT_TRUE(helper->listen(socketPath)) << qPrintable(helper->errorString()); }
    // The new plugin is built before the old one is destroyed, so for a moment both exist.
    void makePlugin() { plugin = std::make_unique<VPNPlugin>(environment()); }
    void makePlugin(HelperEnvironment env) { plugin = std::make_unique<VPNPlugin>(std::move(env)); }
    // A new helper, installer and plugin whose connection gives a lost helper
    // up after five retries (a window of 200 ms).
    void startWithShortRetryWindow() {
        helper = std::make_unique<sim::SimHelper>(coreLibraryPath());
        installer = std::make_shared<FakeHelperInstaller>();
        printed.clear();
        startHelper();
        auto env = environment();
        env.timings.retryAttempts = 5;
        makePlugin(env);
    }

    // Calls the plugin and waits for the single answer.
    MethodResult call(const QString &method, const StringArgs &args = {}) {
        // The slot is shared with the reply, so an answer that comes after the wait has ended
        // still writes to live memory.
        auto result = std::make_shared<std::optional<MethodResult>>();
        auto reply = std::make_shared<MethodReply>([result](MethodResult r) { *result = std::move(r); });
        plugin->handleMethodCall(method, args, reply);
        // Drops the local reference, so from here the reply lives only as long as the plugin keeps
        // it.
        reply.reset();
        EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, std::chrono::seconds(10))) << qPrintable(method);
        return result->value_or(MethodResult::error(QStringLiteral("test_no_answer")));
    }

    // Calls the plugin; the answer must already be there when the call returns.
    MethodResult callAtOnce(const QString &method, const StringArgs &args = {}) {
        auto result = std::make_shared<std::optional<MethodResult>>();
        auto reply = std::make_shared<MethodReply>([result](MethodResult r) { *result = std::move(r); });
        plugin->handleMethodCall(method, args, reply);
        EXPECT_TRUE(result->has_value()) << qPrintable(method) << " was not answered at once";
        reply.reset();
        return result->value_or(MethodResult::error(QStringLiteral("test_no_answer")));
    }

    // Waits for at least count records; a test that must rule out extra ones compares ops()
    // afterwards.
    bool waitForOps(int count) {
        return waitUntil([&] { return helper->records().size() >= count; }, std::chrono::seconds(10));
    }

    // An index past the end gives an empty list instead of a crash.
    QStringList args(int index) const { return helper->records().value(index).args; }

    static constexpr const char *kToken = "secret-token-4711";
    StringArgs tokenArgs() const {
        return {{"app", "vesk"}, {"uid", "42"}, {"token", kToken}, {"device", "dev-1"}, {"version", "1.0.0"}};
    }
    StringArgs hiveArgs() const { return {{"ip", "10.0.0.7"}, {"port", "443"}, {"hive", "node7.example"}}; }

    QTemporaryDir dir;
    QString socketPath;
    std::unique_ptr<sim::SimHelper> helper;
    std::shared_ptr<FakeHelperInstaller> installer;
    std::unique_ptr<VPNPlugin> plugin;
    QStringList printed;
};

} // namespace vesk::test
