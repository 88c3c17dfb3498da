/*
 * Drives the tunnel service's start-up against a simulated core library loaded from disk. The
 * library logs its calls as JSON lines in a file named by an environment variable; the tests read
 * that file back for the functions, their order and their arguments, while the fake channel shows
 * what went to the runner. The variable has to be set before the library is called, so a test that
 * reads the log creates it ahead of the service.
 */
#include "tunneltestsupport.h"

#include "app/foundation/logsink.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>


using namespace vesk;
using namespace vesk::test;

namespace {

struct CoreCall {
    QString function;
    QStringList args;
};

// Points the simulated core library's call log at a private file.
class SimCoreLog {
public:
    // The members are built before this body runs, so m_dir already has its path here.
    SimCoreLog() { qputenv("VESK_SIM_CORE_LOG", QFile::encodeName(path())); }
    ~SimCoreLog() { qunsetenv("VESK_SIM_CORE_LOG"); }
    QString path() const { return m_dir.filePath(QStringLiteral("core.jsonl")); }
    // Reads the whole file anew each time, so a later result also holds the earlier calls. A file
    // that cannot be opened gives an empty list, which callers have to check before indexing.
    QList<CoreCall> calls() const {
        QList<CoreCall> out;
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            // A text ending in a newline splits into a last empty piece, which would otherwise
            // count as a call without a name.
            if (line.isEmpty()) continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            CoreCall c{o.value(QLatin1String("call")).toString(), {}};
            for (const QJsonValue &v : o.value(QLatin1String("args")).toArray()) c.args << v.toString();
            out << c;
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
};

// Keeps order and duplicates, so a question asked twice shows up twice.
QStringList propertyKeys(const QList<CoreCall> &calls) {
    QStringList out;
    for (const CoreCall &c : calls)
        if (c.function == QLatin1String("TunnelProperty")) out << c.args.value(0);
    return out;
}

} // namespace

TEST_F(TunnelTest, CoreLibraryReceivesTheInitValuesAndAnswersProperties) {
    SimCoreLog log;
    TunnelService &tunnel = makeService(true);
    runTask(loadTunnelCore(tunnel, prefs(), *tasks));

    const QList<CoreCall> calls = log.calls();
    ASSERT_GE(calls.size(), 1);
    EXPECT_EQ(calls[0].function, QStringLiteral("TunnelInit"));
    // The same lower-cased texts as the channel's "init".
    EXPECT_EQ(calls[0].args, (QStringList{"vesk", "dev's macbook", "apple", "macbookpro18,1", "14.2.1 beta"}));
    EXPECT_EQ(propertyKeys(calls), (QStringList{kSecurityVersionPropertyId, kSignPropertyId}));
    EXPECT_EQ(tunnel.securityVersion(), QStringLiteral("sim-security-1"));
    EXPECT_EQ(tunnel.sign(), QStringLiteral("sim-sign-1"));

    // Configured answers; values present already are not asked for again.
    qputenv("VESK_SIM_CORE_PROPERTIES", QByteArray(kSignPropertyId) + "=signed-by-test;ffff=x");
    // With only the sign emptied, the reload has one value to ask for; the security version keeps
    // its first answer.
    tunnel.setSign({});
    runTask(loadSecurityProperties(tunnel));
    qunsetenv("VESK_SIM_CORE_PROPERTIES");
    // The log is cumulative: two keys from the start-up, then the single one from the reload.
    EXPECT_EQ(propertyKeys(log.calls()), (QStringList{kSecurityVersionPropertyId, kSignPropertyId, kSignPropertyId}));
    EXPECT_EQ(tunnel.sign(), QStringLiteral("signed-by-test"));
    EXPECT_EQ(tunnel.securityVersion(), QStringLiteral("sim-security-1"));
    EXPECT_FALSE(runTask(getTunnelProperty(tunnel, QStringLiteral("00000000000000000000000000000000"))));

    // Nothing of it went over the channel.
    EXPECT_TRUE(channel->callsOf(QStringLiteral("tunnel_property")).isEmpty());
    EXPECT_TRUE(channel->callsOf(QStringLiteral("get_status")).isEmpty());
}

TEST_F(TunnelTest, FaultyCoreLibrariesGiveNoValues) {
    struct Case {
        const char *variant;
        bool bindFails;
        bool propertyBound;
    };
    // Failing to bind TunnelProperty is an error that gets logged; a bound function that answers
    // with unusable data is not, and just leaves the values empty.
    const Case cases[] = {
        {"no-property", true, false},
        {"null", false, true},
        {"bad-utf8", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        // A new directory for each case, so the first logged call below belongs to this variant.
        SimCoreLog log;
        channel->clear();
        const QString path = simCorePath(c.variant);
        ASSERT_TRUE(QFile::exists(path));
        TunnelService &tunnel = makeService(true, path);
        QStringList logged;
        createLogger();
        // The observer holds a reference to the local list, so it is taken off again as soon as
        // the start-up has run.
        setLogObserver([&](const QString &line) { logged << line; });
        runTask(loadTunnelCore(tunnel, prefs(), *tasks));
        setLogObserver({});

        const QString prefix = QStringLiteral("[native] init error ") + path + QStringLiteral(" -> ");
        const QStringList errors = logged.filter(QStringLiteral("[native] init error "));
        ASSERT_EQ(errors.size(), c.bindFails ? 1 : 0) << logged.join(QLatin1Char('\n')).toStdString();
        if (c.bindFails) {
            EXPECT_TRUE(errors[0].startsWith(prefix)) << errors[0].toStdString();
            EXPECT_TRUE(errors[0].contains(QStringLiteral("TunnelProperty"))) << errors[0].toStdString();
        }
        EXPECT_NE(tunnel.tunnelInitFn(), nullptr);
        EXPECT_EQ(tunnel.tunnelPropertyFn() != nullptr, c.propertyBound);
        // TunnelInit still runs; the start-up goes on with "access" and "init".
        ASSERT_FALSE(log.calls().isEmpty());
        EXPECT_EQ(log.calls()[0].function, QStringLiteral("TunnelInit"));
        EXPECT_EQ(channel->methods(), (QStringList{"access", "init"}));
        EXPECT_TRUE(tunnel.securityVersion().isEmpty());
        EXPECT_TRUE(tunnel.sign().isEmpty());
        EXPECT_TRUE(tunnel.isReady());
    }
}

TEST_F(TunnelTest, CoreFunctionsAreBoundOnce) {
    TunnelService &tunnel = makeService(true);
    // An empty result means the functions were bound; a text is the reason why not.
    EXPECT_FALSE(bindTunnelCore(tunnel, simCorePath()));
    const std::optional<QString> again = bindTunnelCore(tunnel, simCorePath());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->contains(QStringLiteral("already bound")));

    // The functions are still bound from above, so this asks for some reason without fixing which
    // one.
    const std::optional<QString> missing = bindTunnelCore(tunnel, QStringLiteral("/nonexistent/libcore.so"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isEmpty());
}
