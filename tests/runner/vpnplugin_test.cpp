/*
 * Drives the plugin's method calls against a simulated helper in the same process and checks both
 * ends: what the sender gets back and which operations, with which arguments, the helper recorded.
 * The fixture supplies the helper, a fake installer and the list of printed lines. Tests start the
 * helper, make the plugin, then script delays, silence or failures before calling. Most methods
 * answer a time-out with an empty value, while "on" reports an error.
 */
#include "helperbridgefixture.h"

#include <dlfcn.h>

using namespace vesk;
using namespace vesk::test;
using Behaviour = sim::SimHelper::Behaviour;

namespace {
const QString kNull; // a null text: the sender's "no value"
}

// The argument rule: a required key that is missing or null stops the call
// before the helper; the values that did come are kept.
TEST_F(HelperBridgeTest, RequiredArgumentsStopTheCallBeforeTheHelper) {
    startHelper();
    makePlugin();
    // Each row lacks a required key or has it null. The last one passes "rule" where "rules" is
    // required, and a near miss counts as missing.
    struct Case {
        const char *method;
        StringArgs args;
    } cases[] = {
        {"set_hive", {{"ip", "1.2.3.4"}, {"port", "443"}}},
        {"set_hive", {{"ip", "1.2.3.4"}, {"port", "443"}, {"hive", kNull}}},
        {"set_hive", {}},
        {"set_token", {{"app", "vesk"}, {"uid", "1"}, {"token", kToken}, {"device", "d"}}},
        {"set_token", {{"app", "vesk"}, {"uid", kNull}, {"token", kToken}, {"device", "d"}, {"version", "1"}}},
        {"set_force_routing", {}},
        {"set_force_routing", {{"state", kNull}}},
        {"set_rules", {{"rule", "x"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const MethodResult r = callAtOnce(QString::fromLatin1(c.method), c.args);
        // The sender sees a success without content, not an error, so the reply alone does not
        // reveal that the call was stopped.
        EXPECT_TRUE(r.isValue());
        EXPECT_FALSE(r.value.isValid());
    }
    // Anything the plugin had queued for the helper gets a chance to run here; without this the
    // empty record would prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(helper->records().isEmpty());
    EXPECT_FALSE(plugin->hasRemote()); // the helper was not even reached
}

TEST_F(HelperBridgeTest, ForwardsWithDefaultsAndEmptyTextsAsValues) {
    startHelper();
    makePlugin();
    const QString dylib = coreLibraryPath();
    // The core library path is put in front of the arguments of every operation in this table.
    // Optional keys get defaults: ipv6Enable becomes "off", tlsMode becomes "0", and absent device
    // details become empty texts. Keys the method does not use, such as "extra" or dnsMode, are
    // dropped. An empty text is a value here and is sent on, unlike a null one.
    struct Case {
        const char *method;
        StringArgs args;
        const char *op;
        QStringList sent;
    } cases[] = {
        {"set_hive", hiveArgs(), "setHive", {dylib, "10.0.0.7", "443", "node7.example", "off"}},
        {"set_hive", {{"ip", "::1"}, {"port", "8443"}, {"hive", "h"}, {"ipv6Enable", "on"}, {"extra", "x"}}, "setHive",
         {dylib, "::1", "8443", "h", "on"}},
        {"set_hive", {{"ip", ""}, {"port", ""}, {"hive", ""}}, "setHive", {dylib, "", "", "", "off"}},
        {"set_token", tokenArgs(), "setToken", {dylib, "vesk", "42", kToken, "dev-1", "1.0.0"}},
        {"set_force_routing", {{"state", "off"}}, "setForce", {dylib, "off"}},
        {"set_rules", {{"rules", "a.com|b.com"}}, "setRule", {dylib, "a.com|b.com"}},
        {"on", {{"tlsMode", "2"}, {"dnsMode", "1"}}, "iosOn", {dylib, "2"}},
        {"on", {{"dnsMode", "1"}}, "iosOn", {dylib, "0"}},
        {"off", {}, "iosOff", {dylib}},
        {"get_status", {{"x", "y"}}, "getStatus", {dylib}},
        {"init", {{"app", "vesk"}, {"device_name", "box"}, {"device_model", "x1"}}, "tunnelInit", {dylib, "vesk", "box", "", "x1", ""}},
    };
    // The index is both the row and the position in the helper's record, which holds only while
    // each call causes exactly one operation. "access" is left out of the table because its first
    // use also sends getVersion.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " #" + std::to_string(index));
        const MethodResult r = call(QString::fromLatin1(c.method), c.args);
        EXPECT_TRUE(r.isValue());
        ASSERT_TRUE(waitForOps(index + 1));
        EXPECT_EQ(helper->records()[index].op, QLatin1String(c.op));
        EXPECT_EQ(helper->records()[index].args, c.sent);
        ++index;
    }
}

TEST_F(HelperBridgeTest, PrintAndUnimplementedMethodsStayLocal) {
    startHelper();
    makePlugin();
    EXPECT_TRUE(callAtOnce("print", {{"message", "hello"}}).isValue());
    EXPECT_TRUE(callAtOnce("print").isValue());
    // A print without a message still writes a line, an empty one.
    EXPECT_EQ(printed, (QStringList{"hello", ""}));
    // Method names are matched by exact case, so "ON" is unknown and must not start anything, as
    // the check of vpnOn below confirms.
    for (const char *method : {"tunnel_property", "Print", "ON", "bogus"}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(callAtOnce(QString::fromLatin1(method), {{"tlsMode", "1"}}).isNotImplemented());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(helper->records().isEmpty());
    EXPECT_FALSE(plugin->vpnOn());
}

TEST_F(HelperBridgeTest, StartUpSendsAccessWithOneVersionCheckThenInit) {
    startHelper();
    makePlugin();
    const MethodResult first = call("access");
    const MethodResult second = call("access");
    EXPECT_TRUE(first.isValue());
    EXPECT_TRUE(second.isValue());
    EXPECT_TRUE(call("init", {{"app", "vesk"}, {"device_name", "n"}, {"device_brand", "b"}, {"device_model", "m"},
                              {"device_os_version", "12"}})
                    .isValue());
    ASSERT_TRUE(waitForOps(4));
    // Two "access" calls lead to a single getVersion, which goes out ahead of the first of them.
    EXPECT_EQ(helper->ops(), (QStringList{"getVersion", "access", "access", "tunnelInit"}));
    EXPECT_TRUE(helper->records()[0].args.isEmpty());
    EXPECT_EQ(args(1), QStringList{coreLibraryPath()});
    EXPECT_EQ(args(3), (QStringList{coreLibraryPath(), "vesk", "n", "b", "m", "12"}));
    // This has no value until the version check has finished, so it is waited for. False means
    // that the check ended and found no update.
    EXPECT_TRUE(waitUntil([&] { return plugin->hasUpdate() == std::optional<bool>(false); }));
    EXPECT_EQ(installer->installs, 0);
}

TEST_F(HelperBridgeTest, AccessFailureBecomesAPlatformError) {
    startHelper();
    makePlugin();
    // The helper's code is passed on as it is, and the message is built around the looked-up name,
    // which may be empty.
    struct Case {
        const char *name;
        bool loaderError;
        const char *code;
        const char *lookup;
        const char *message;
    } cases[] = {
        {"lookup failure", false, "dlsym_error", "TunnelStart", "Failed to lookup 'TunnelStart'"},
        {"empty name", false, "load_error", "", "Failed to lookup ''"},
        // A load that failed in this process (a plugin probe, say) says
        // nothing about the helper's failure.
        {"stale loader error of the runner", true, "dlopen_error", "TunnelStart", "Failed to lookup 'TunnelStart'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        helper->setAccessResult(false, c.code, c.lookup);
        if (c.loaderError) {
            // The failed load leaves an error waiting in the process-wide dlerror state. The
            // expected message is the same as in the first row, so a plugin that read that state
            // would fail here.
            EXPECT_EQ(::dlopen("/nonexistent/libnothing.so", RTLD_NOW), nullptr); // left pending
        } else {
            ::dlerror(); // nothing pending
        }
        const MethodResult r = call("access");
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.code, QLatin1String(c.code));
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
    }
    // The same plugin succeeds once the helper does, so a failed access is not remembered.
    helper->setAccessResult(true);
    EXPECT_TRUE(call("access").isValue());
}

// The road of one connect: token, node, routing and start, each answered
// once; then the stop.
// Start-up sends several calls before the helper is there: they share one
// installation, so the administrator is asked once.
TEST_F(HelperBridgeTest, CallsWhileTheHelperIsMissingShareOneInstallation) {
    startHelper();
    // The simulated helper is already listening; this flag is what makes the plugin take it for
    // missing. It is cleared before the plugin exists, so that the first call already meets that
    // state.
    installer->present = false;
    makePlugin();
    // Each slot is owned jointly by this list and its reply callback, so an answer that comes
    // after a failed wait still writes to live memory.
    std::vector<std::shared_ptr<std::optional<MethodResult>>> answers;
    for (const char *method : {"access", "get_tunnel_version", "off"}) {
        auto result = std::make_shared<std::optional<MethodResult>>();
        answers.push_back(result);
        // The calls go in directly and without waiting, so that all three are pending together.
        // Waiting for each answer in turn would let the first finish the installation before the
        // second was made.
        plugin->handleMethodCall(QString::fromLatin1(method), {},
                                 std::make_shared<MethodReply>([result](MethodResult r) { *result = std::move(r); }));
    }
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &a : answers)
            if (!a->has_value()) return false;
        return true;
    }, std::chrono::seconds(10)));
    EXPECT_EQ(installer->installs, 1);
    // A slot without an answer is replaced by an error, so it fails the check instead of being
    // read while empty.
    for (const auto &a : answers) EXPECT_FALSE(a->value_or(MethodResult::error(QStringLiteral("none"))).isError());
}

TEST_F(HelperBridgeTest, ConnectSequenceThenOff) {
    startHelper();
    makePlugin();
    EXPECT_TRUE(call("set_token", tokenArgs()).isValue());
    EXPECT_TRUE(call("set_hive", hiveArgs()).isValue());
    EXPECT_TRUE(call("set_force_routing", {{"state", "on"}}).isValue());
    EXPECT_TRUE(call("on", {{"tlsMode", "1"}}).isValue());
    EXPECT_TRUE(plugin->vpnOn());
    EXPECT_TRUE(call("off").isValue());
    EXPECT_FALSE(plugin->vpnOn());
    ASSERT_TRUE(waitForOps(5));
    // No getVersion appears, because nothing in this sequence calls "access", which is what sets
    // off the version check.
    EXPECT_EQ(helper->ops(), (QStringList{"setToken", "setHive", "setForce", "iosOn", "iosOff"}));
    EXPECT_EQ(args(3), (QStringList{coreLibraryPath(), "1"}));
}

TEST_F(HelperBridgeTest, UnansweredCallsTimeOutAndOnlyOnFails) {
    startHelper();
    makePlugin();
    helper->script("iosOn", Behaviour::Never);
    helper->script("setToken", Behaviour::Never);
    helper->script("access", Behaviour::Delay, 1200); // well after the call's time-out
    // Without this reply the version check cannot finish, which the later check of hasUpdate
    // relies on.
    helper->script("getVersion", Behaviour::Never);

    const MethodResult on = call("on");
    ASSERT_TRUE(on.isError());
    EXPECT_EQ(on.code, "xpc_timeout");
    EXPECT_TRUE(plugin->vpnOn()); // the request stands; "off" is the sender's to send

    EXPECT_FALSE(printed.contains("on: the helper did not reply in time")); // its sender echoes the error

    const MethodResult token = call("set_token", tokenArgs());
    EXPECT_TRUE(token.isValue());
    EXPECT_FALSE(token.value.isValid());
    // A time-out answered with nothing is written, by method name only.
    EXPECT_TRUE(printed.contains("set_token: the helper did not reply in time")) << qPrintable(printed.join('|'));

    // The delayed access now carries a failure. It arrives only after the call has been answered,
    // so it must not turn that answer into an error.
    helper->setAccessResult(false, "late", "x");
    const MethodResult access = call("access");
    EXPECT_TRUE(access.isValue()); // answered nil at the time-out; the late failure changes nothing
    EXPECT_TRUE(printed.contains("access: the helper did not reply in time"));
    EXPECT_TRUE(waitUntil([&] { return !plugin->hasUpdate().has_value(); })); // the version check gave no result
    const int before = helper->records().size();
    QTest::qWait(1000); // let the late access reply arrive and be dropped
    // An unchanged count shows that the late reply did not cause a retry or any other request.
    EXPECT_EQ(helper->records().size(), before);
}

TEST_F(HelperBridgeTest, TunnelVersionAnswers) {
    startHelper();
    makePlugin();
    // An empty version is still a text and differs from no version, which gives an invalid value.
    // A time-out gives that same invalid value, so the sender cannot tell those two apart.
    struct Case {
        std::optional<QString> version;
        QVariant expected;
    } cases[] = {
        {QStringLiteral("2.3.4"), QVariant(QStringLiteral("2.3.4"))},
        {QStringLiteral(""), QVariant(QStringLiteral(""))},
        {std::nullopt, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.value_or("none").toStdString());
        helper->setTunnelVersion(c.version);
        const MethodResult r = call("get_tunnel_version");
        ASSERT_TRUE(r.isValue());
        EXPECT_EQ(r.value, c.expected);
    }
    helper->script("getTunnelVersion", Behaviour::Never);
    const MethodResult late = call("get_tunnel_version");
    EXPECT_TRUE(late.isValue());
    EXPECT_FALSE(late.value.isValid());
}

// "get_status" is the helper's own report of its tunnel: up after a start it
// carried out, down after a stop, down when it acknowledged a start that did
// not come up; nothing when it does not answer in time. The question never
// installs a missing helper.
TEST_F(HelperBridgeTest, StatusIsTheHelpersReportOfItsTunnel) {
    startHelper();
    makePlugin();
    // The steps share one helper and one plugin and build on each other, so their order matters:
    // "after a stop" means something only because the step before it started the tunnel.
    struct Step {
        const char *name;
        const char *method;
        bool staysDown;
        QVariant status;
    } steps[] = {
        {"before any start", nullptr, false, QVariant(false)},
        {"after a start", "on", false, QVariant(true)},
        {"after a stop", "off", false, QVariant(false)},
        {"start acknowledged, tunnel down", "on", true, QVariant(false)},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Set before the start is requested, because it decides whether that start brings the
        // tunnel up. In the last step "on" succeeds and the status is still false.
        helper->setTunnelStaysDown(s.staysDown);
        // A step without a method only asks for the status, which covers the state before any
        // start.
        if (s.method) {
            EXPECT_TRUE(call(QString::fromLatin1(s.method)).isValue());
        }
        const MethodResult r = call("get_status");
        ASSERT_TRUE(r.isValue());
        EXPECT_EQ(r.value, s.status);
    }
    helper->script("getStatus", Behaviour::Never);
    const MethodResult late = call("get_status");
    EXPECT_TRUE(late.isValue());
    EXPECT_FALSE(late.value.isValid());
    EXPECT_TRUE(printed.contains("get_status: the helper did not reply in time"));

    // Without a connection and without the helper's file: an error, no installation.
    installer->present = false;
    // The earlier plugin already had a connection, so a new one is needed to reach the case
    // without any. The answer must come at once and not after an installation.
    makePlugin();
    const MethodResult missing = callAtOnce("get_status");
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.code, "xpc_connection_error");
    EXPECT_EQ(missing.message, "Helper connection error. Helper is not installed");
    // The count covers the whole test, so none of the earlier status questions led to an
    // installation either.
    EXPECT_EQ(installer->installs, 0);
}
