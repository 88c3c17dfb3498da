/*
 * Checks the probe from its pure parts, which are the request bytes, the host name rule and the
 * reply parser, up to whole probes over TLS against simulated nodes on loopback. Most of the whole
 * probes go through runProbe, which waits for the probe and then gives the event loop a pass so
 * that the result callback can fill the Outcome. The node object carries state as well: the probe
 * stamps it and stores the IPv6 answer in it, and a changed stamp ends a running probe. The
 * simulated node counts connections and keeps requests, which shows how far a refused probe got.
 */
#include "app/connection/nodeprobe.h"
#include "app/connection/probethreads.h"
#include "app/foundation/deploymentsettings.h"
#include "sim/nodes/simnodeset.h"
#include "support/asynctest.h"

#include <QSet>
#include <QSslCertificate>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using sim::NodeAnswer;
using sim::NodeScript;
using sim::SimNode;

namespace {

// The connection goes to the loopback ip, while host serves for the certificate check and the
// request, so the test names need no DNS entry. The default host is one that the simulated node's
// certificate covers.
std::shared_ptr<ServerNode> nodeFor(const SimNode &sim, const QString &host = QStringLiteral("n1.nodes.vesk.test")) {
    auto node = std::make_shared<ServerNode>();
    node->id = QStringLiteral("n1");
    node->host = host;
    node->ip = QStringLiteral("127.0.0.1");
    node->port = QString::number(sim.port());
    return node;
}

// The trust of the development settings, which hold the simulated nodes' root.
ProbeEnvironment quickEnvironment() {
    ProbeEnvironment env;
    env.ssl = ProbeTrust(nodeProbeSslConfiguration(DeploymentSettings::load(DeploymentSettings::defaultPath())));
    env.limits.connect = 2s;
    // Each stage has its own limit, so a node that never starts TLS and one that never replies
    // fail with different messages, each after about 400 ms.
    env.limits.handshake = 400ms;
    env.limits.reply = 400ms;
    // Low enough that the flooding node runs into the size limit before the 400 ms reply limit
    // ends the probe.
    env.limits.maxReplyBytes = 4096;
    return env;
}

// The three fields come from three places: the probe's return value, the result step and the
// failure callback. A delay without a value therefore shows that the result step did not run.
struct Outcome {
    bool ok = false;
    std::optional<qint64> delay;
    QString failure;
};

// Takes the environment by value because it puts a pointer to a local task scope in it; the
// caller's copy never sees that pointer and can be used for another probe.
Outcome runProbe(ProbeEnvironment env, std::shared_ptr<ServerNode> node, bool useStatusAddress = true) {
    Outcome out;
    const ErrorReporter errors;
    TaskScope tasks(errors); // where the prober runs the result step
    env.tasks = &tasks;
    out.ok = test::runTask(probeNode(
        std::move(env), node,
        [&out](std::shared_ptr<ServerNode>, qint64 delay) -> QCoro::Task<> {
            out.delay = delay;
            co_return;
        },
        [&out](const QString &error) { out.failure = error; }, useStatusAddress));
    QCoreApplication::processEvents(); // lets the result step run
    return out;
}

} // namespace

TEST(ProbeRequest, ExactBytesAndHostCheck) {
    // The host stands in the request twice, in the query and in the Host header, which is why the
    // table below refuses names with spaces, line breaks, slashes, question marks or hashes: each
    // would change how the request line or headers are read.
    EXPECT_EQ(probeRequest(QStringLiteral("n1.nodes.vesk.test")),
              QByteArray("GET /system/state?t=n1.nodes.vesk.test HTTP/1.1\r\nHost: n1.nodes.vesk.test\r\nConnection: close\r\n\r\n"));
    struct Case {
        const char *host;
        bool valid;
    } cases[] = {
        {"n1.nodes.vesk.test", true},  {"node_7.example.com", true}, {"a", true},
        {"", false},                   {"a b.test", false},          {"x.test\r\nX-Evil: 1", false},
        {"x.test/../y", false},        {"x.test?t=y", false},        {"-bad.test", false},
        {"a..b", false},               {"x.test#frag", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(isProbeHostName(QString::fromUtf8(c.host)), c.valid);
    }
    // A single label of 254 letters is over both DNS limits, 63 for a label and 253 for a whole
    // name.
    EXPECT_FALSE(isProbeHostName(QString(254, QLatin1Char('a'))));
}

TEST(ProbeReplyParsing, ReadsTheAnswerAsTheNodeSendsIt) {
    const QString host = QStringLiteral("h.test");
    // The order must follow the alternatives of ProbeReply, because the test compares these values
    // with index(): an answer is 0, a down node 1 and a failure 2.
    enum Kind { Answer, Down, Failure };
    // Numbers are read leniently: 12.7 gives 12, the text "300" gives 300 and "abc" gives 0. For
    // ip6 the text "true" counts as true but the number 1 does not. A missing field gives 0 or
    // false, whereas a missing or different t makes the node count as down.
    struct Case {
        const char *name;
        QByteArray reply;
        Kind kind;
        qint64 delay;
        bool ip6;
    } cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nX: y\r\n\r\n{\"t\":\"h.test\",\"delay\":0,\"ip6\":true}", Answer, 0, true},
        {"fraction dropped", "H\r\n\r\n{\"t\":\"h.test\",\"delay\":12.7}", Answer, 12, false},
        {"delay as text", "H\r\n\r\n{\"t\":\"h.test\",\"delay\":\"300\",\"ip6\":\"true\"}", Answer, 300, true},
        {"delay not a number", "H\r\n\r\n{\"t\":\"h.test\",\"delay\":\"abc\",\"ip6\":1}", Answer, 0, false},
        {"cut at a second empty line", "H\r\n\r\n{\"t\":\"h.test\"}\r\n\r\ntrailing", Answer, 0, false},
        {"no empty line", "HTTP/1.1 200 OK\r\n{\"t\":\"h.test\"}", Down, 0, false},
        {"another host", "H\r\n\r\n{\"t\":\"other.test\"}", Down, 0, false},
        {"t not text", "H\r\n\r\n{\"t\":1}", Down, 0, false},
        {"chunked", "H\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"t\":\"h.test\"}\r\n0\r\n\r\n", Down, 0, false},
        {"array body", "H\r\n\r\n[1]", Down, 0, false},
        {"empty", "", Down, 0, false},
        {"malformed utf-8", "H\r\n\r\n{\"t\":\"\xff\"}", Failure, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeReply r = parseProbeReply(c.reply, host);
        // Stops the test on a mismatch, since std::get below would throw on another alternative.
        ASSERT_EQ(int(r.index()), int(c.kind));
        if (c.kind == Answer) {
            EXPECT_EQ(std::get<ProbeAnswer>(r).delay, c.delay);
            EXPECT_EQ(std::get<ProbeAnswer>(r).ip6, c.ip6);
        }
    }
}

TEST(NodeProbe, ScriptedNodes) {
    struct Case {
        const char *name;
        NodeScript script;
        bool ok;
        const char *failureContains;
    } cases[] = {
        {"good", {NodeAnswer::Good, 120, true}, true, ""},
        {"wrong t", {NodeAnswer::WrongT}, false, "server down"},
        {"garbage", {NodeAnswer::Garbage}, false, "server down"},
        {"chunked", {NodeAnswer::Chunked}, false, "server down"},
        {"no empty line", {NodeAnswer::NoBlankLine}, false, "server down"},
        {"bad utf-8", {NodeAnswer::BadUtf8}, false, "UTF-8"},
        {"never answers", {NodeAnswer::Never}, false, "Reply timed out"},
        {"never starts TLS", {NodeAnswer::NoTls}, false, "Handshake timed out"},
        {"floods", {NodeAnswer::Flood}, false, "Reply too long"},
    };
    // The same on the caller's thread and with the connection on a probe thread.
    auto threads = std::make_shared<ProbeThreads>(2);
    for (const bool threaded : {false, true})
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (threaded ? " (probe thread)" : ""));
        // A new node for each case, so its request and connection counts start at zero and the
        // exact counts below hold.
        SimNode sim(c.script);
        ASSERT_TRUE(sim.start());
        auto node = nodeFor(sim);
        ProbeEnvironment env = quickEnvironment();
        // The two threads are shared by all cases, so later probes run on threads that have
        // already been through timeouts and refused replies.
        if (threaded) env.threads = threads;
        const Outcome out = runProbe(env, node);
        EXPECT_EQ(out.ok, c.ok);
        if (c.ok) {
            ASSERT_TRUE(out.delay.has_value());
            EXPECT_EQ(*out.delay, c.script.reportedDelay);
            EXPECT_EQ(node->ipv6Enabled, c.script.ip6);
            ASSERT_EQ(sim.requests().size(), 1);
            EXPECT_EQ(sim.requests().at(0), probeRequest(*node->host));
        } else {
            EXPECT_FALSE(out.delay.has_value());
            EXPECT_TRUE(out.failure.contains(QLatin1String(c.failureContains))) << out.failure.toStdString();
        }
        // The stamp is set whatever the outcome, so a failed probe leaves its mark on the node
        // too.
        EXPECT_TRUE(node->probeStamp.has_value());
        // A server-down answer is never tried a second time.
        EXPECT_EQ(sim.connections(), 1);
    }
}

TEST(NodeProbe, RefusesWhatItCannotTrustOrSend) {
    SimNode sim;
    ASSERT_TRUE(sim.start());
    {
        SCOPED_TRACE("certificate not valid for the host name");
        const Outcome out = runProbe(quickEnvironment(), nodeFor(sim, QStringLiteral("elsewhere.example.test")));
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.failure.startsWith(QLatin1String("TLS handshake failed"))) << out.failure.toStdString();
        // No request reached the node, which shows that the name check comes before any request
        // byte is sent.
        EXPECT_TRUE(sim.requests().isEmpty());
    }
    {
        SCOPED_TRACE("test root not trusted");
        ProbeEnvironment env = quickEnvironment();
        // Qt's default configuration does not include the simulated nodes' root, so the same node
        // and host that pass elsewhere must fail here.
        env.ssl = ProbeTrust(QSslConfiguration::defaultConfiguration());
        const Outcome out = runProbe(env, nodeFor(sim));
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(sim.requests().isEmpty());
    }
    // The probes above did open connections, so the count is taken here. An equal count at the end
    // shows that a bad host or port is refused before a socket reaches the node.
    const int before = sim.connections();
    struct Case {
        const char *name;
        QString host;
        QString port;
    } cases[] = {
        {"host that would add a header", QStringLiteral("n1.nodes.vesk.test\r\nX-Evil: 1"), QString::number(sim.port())},
        {"port not a number", QStringLiteral("n1.nodes.vesk.test"), QStringLiteral("80a")},
        {"port out of range", QStringLiteral("n1.nodes.vesk.test"), QStringLiteral("70000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = nodeFor(sim, c.host);
        // "80a" is not wholly a number, and 70000 is above 65535, the highest port.
        node->port = c.port;
        EXPECT_FALSE(runProbe(quickEnvironment(), node).ok);
    }
    EXPECT_EQ(sim.connections(), before);
}

TEST(NodeProbe, ThreadsStopWithAProbeStillUnderWay) {
    SimNode sim(NodeScript{NodeAnswer::Never});
    ASSERT_TRUE(sim.start());
    ProbeEnvironment env = quickEnvironment();
    env.limits.reply = 60s; // still waiting when the threads stop
    auto threads = std::make_shared<ProbeThreads>(1);
    env.threads = threads;
    QString failure;
    // The probe starts at this call and runs up to its first wait. It gets a copy of env, which is
    // used again further down.
    QCoro::Task<bool> probe = probeNode(env, nodeFor(sim), {}, [&failure](const QString &error) { failure = error; });
    // Once the node has the request, the handshake is done and the probe is waiting for the reply,
    // so the stop hits it in that stage and not earlier.
    ASSERT_TRUE(test::waitUntil([&] { return !sim.requests().isEmpty(); }));
    threads->stop();
    EXPECT_EQ(threads->next(), nullptr);
    // Five seconds is far below the 60 s reply limit, so a pass shows that the stop ended the
    // probe and not its timeout.
    EXPECT_FALSE(test::runTask(std::move(probe), 5s));
    EXPECT_EQ(failure, QStringLiteral("Connection closed"));
    // A probe begun after the stop works on the caller's thread.
    SimNode good(NodeScript{NodeAnswer::Good, 120, true});
    ASSERT_TRUE(good.start());
    // The environment still holds the stopped threads; their next() gives null, as checked above,
    // and the probe has to manage without one.
    EXPECT_TRUE(runProbe(env, nodeFor(good)).ok);
}

TEST(NodeProbe, TrustHoldsEverySystemRootOnceAndTheExtraRoot) {
    const DeploymentSettings settings = DeploymentSettings::load(DeploymentSettings::defaultPath());
    const QList<QSslCertificate> roots = nodeProbeSslConfiguration(settings).caCertificates();
    // A set drops duplicates, so equal sizes mean no root is listed twice: 140 entries with one
    // repeated would give a set of 139.
    const QSet<QSslCertificate> distinct(roots.cbegin(), roots.cend());
    EXPECT_EQ(qsizetype(distinct.size()), roots.size());
    for (const QSslCertificate &root : QSslConfiguration::systemCaCertificates()) EXPECT_TRUE(distinct.contains(root));
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(QStringLiteral(VESK_SIM_NODE_CERT_DIR "/ca.pem"), QSsl::Pem);
    ASSERT_EQ(extra.size(), 1);
    EXPECT_TRUE(distinct.contains(extra.first()));
}

TEST(NodeProbe, StatusAddressRetryAndCancel) {
    SimNode sim;
    ASSERT_TRUE(sim.start());
    // 127.0.0.2 is loopback too, but nobody listens there.
    {
        SCOPED_TRACE("tunnel up: status ip fails, public ip answers");
        ProbeEnvironment env = quickEnvironment();
        env.tunnelUp = [] { return true; };
        auto node = nodeFor(sim);
        // With the tunnel up the probe tries this address first, fails to connect, and then
        // reaches the node at its public ip. The true result therefore depends on the second try.
        node->statusIp = QStringLiteral("127.0.0.2");
        EXPECT_TRUE(runProbe(env, node).ok);
    }
    {
        SCOPED_TRACE("no second try without the status address");
        ProbeEnvironment env = quickEnvironment();
        env.tunnelUp = [] { return true; };
        auto node = nodeFor(sim);
        node->statusIp = QStringLiteral("127.0.0.2");
        const Outcome out = runProbe(env, node, false);
        EXPECT_TRUE(out.ok); // the public address is used from the start
    }
    {
        SCOPED_TRACE("tunnel down: the status ip is not used");
        auto node = nodeFor(sim);
        node->statusIp = QStringLiteral("127.0.0.2");
        EXPECT_TRUE(runProbe(quickEnvironment(), node).ok);
    }
    {
        SCOPED_TRACE("a newer probe cancels this one");
        auto node = nodeFor(sim);
        QString failure;
        auto task = probeNode(quickEnvironment(), node, {}, [&failure](const QString &e) { failure = e; });
        // This has to come after the call, because the probe writes its own stamp when it starts.
        // When it resumes it finds another value and gives up, although the node would have
        // answered.
        node->probeStamp = 1; // what a newer probe of the same node does
        EXPECT_FALSE(test::runTask(std::move(task)));
        EXPECT_EQ(failure, kProbeCancelled);
    }
}
