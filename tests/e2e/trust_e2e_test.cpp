// Whole-process trust: the running client reaches a backend host over https
// whether its certificate chains to a root of the system's trust store or to
// the development root the settings add; where the store holds every root
// the client adds, it sets no list of its own.
#include "sim/backend/simbackend.h"
#include "support/asynctest.h"
#include "support/devconfig.h"
#include "support/veskprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vesk;

namespace {

QString certsDir() { return qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/tests/e2e/certs/"); }

// unshare's options for a private mount namespace: a user namespace of our
// own too when the test does not run as root.
QStringList privateMountOptions() {
    return geteuid() == 0 ? QStringList{QStringLiteral("-m")} : QStringList{QStringLiteral("-c"), QStringLiteral("-m")};
}

class TrustE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The client, agreed to the policy before, with `host` as its only host.
    void launch(const QString &host) {
        const QString config = test::writeTestDeploymentSettings(home.path(), host);
        ASSERT_FALSE(config.isEmpty());
        ASSERT_TRUE(vesk.writePreferences({{QStringLiteral("privacyPolicyAgreed"), QStringLiteral("true")}}));
        ASSERT_TRUE(vesk.launch(config));
    }

    // The client sees `store` where the system keeps its trusted roots
    // (Qt reads them from /etc/ssl/certs), in a mount namespace of its own:
    // the machine's real store is never touched.
    bool runUnderTrustStore(const QString &store) {
        if (QProcess::execute(QStringLiteral("unshare"), privateMountOptions() + QStringList{QStringLiteral("true")}) != 0)
            return false;
        const QString script = home.filePath(QStringLiteral("vesk-in-namespace.sh"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write("#!/bin/sh\nexec unshare " + privateMountOptions().join(QLatin1Char(' ')).toUtf8() +
                " sh -c 'mount --bind \"$0\" /etc/ssl/certs && exec \"$1\"' \"" + store.toUtf8() + "\" \"" +
                qgetenv("VESK_BIN_DIR") + "/vesk\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        vesk.setExecutable(script);
        return true;
    }

    // A trust store folder holding roots as the system keeps them: each
    // file, and its link by subject hash (as `openssl x509 -hash` gives it)
    // for OpenSSL's look-up. The private root always; with the client's own
    // roots too when asked.
    QString trustStoreWithTestRoot(bool withAddedRoots = false) {
        const QString store = home.filePath(QStringLiteral("trust-store"));
        EXPECT_TRUE(QDir().mkpath(store));
        struct Root {
            QString source, hash;
        };
        QList<Root> roots{{certsDir() + QStringLiteral("system-root.pem"), QStringLiteral("17015cd6")}};
        if (withAddedRoots)
            roots += {{certsDir() + QStringLiteral("isrg-root-x1.pem"), QStringLiteral("4042bcee")},
                      {qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/sim/data/tls/ca.pem"), QStringLiteral("9189c868")}};
        for (const Root &root : roots) {
            const QString name = QFileInfo(root.source).fileName();
            EXPECT_TRUE(QFile::copy(root.source, store + QLatin1Char('/') + root.hash + QLatin1Char('-') + name));
            EXPECT_TRUE(QFile::link(root.hash + QLatin1Char('-') + name, store + QLatin1Char('/') + root.hash + QStringLiteral(".0")));
        }
        return store;
    }

    // The client's log, written to a file of the test's.
    void keepLog() { vesk.setLogFile(home.filePath(QStringLiteral("vesk.log"))); }
    bool logHas(const QString &line) {
        QFile f(home.filePath(QStringLiteral("vesk.log")));
        return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(QStringLiteral("] ") + line + QLatin1Char('\n'));
    }
    static inline const QString kStoreHoldsRoots = QStringLiteral("Root certificates found in the system's store");
    static inline const QString kListSet = QStringLiteral("Root certificates set beside the system's store");

    // The simulated backend's fixtures with the certificate the private root signed.
    QString dataUnderTestRoot() {
        const QString dir = home.filePath(QStringLiteral("sim-data"));
        EXPECT_TRUE(QDir().mkpath(dir + QStringLiteral("/tls")));
        for (const QFileInfo &entry : QDir(sim::SimBackend::defaultDataDir()).entryInfoList(QDir::Files))
            EXPECT_TRUE(QFile::copy(entry.filePath(), dir + QLatin1Char('/') + entry.fileName()));
        for (const char *name : {"server.pem", "server.key"})
            EXPECT_TRUE(QFile::copy(certsDir() + QLatin1String(name), dir + QStringLiteral("/tls/") + QLatin1String(name)));
        return dir;
    }

    QString route() { return vesk.value({{"cmd", "route"}}).toObject().value("name").toString(); }
    bool failureDialogShown() {
        for (const QJsonValue &d : vesk.value({{"cmd", "dialogs"}}).toArray())
            if (d.toObject().value("kind").toString() == QLatin1String("app")) return true;
        return false;
    }

    // The host answered its heartbeat over https, was chosen and served the
    // initial load; no failure dialog came up on the way home.
    void expectReachedOverHttps(const sim::SimBackend &backend) {
        EXPECT_TRUE(backend.baseUrl().startsWith(QStringLiteral("https://")));
        EXPECT_TRUE(test::waitUntil([&] { return backend.requestCount(QStringLiteral("/api/all/translation")) >= 1; },
                                    std::chrono::seconds(30)));
        EXPECT_GE(backend.requestCount(QStringLiteral("/light/link")), 1);
        EXPECT_TRUE(test::waitUntil([&] { return route() == QLatin1String("home"); }, std::chrono::seconds(30))) << route().toStdString();
        EXPECT_FALSE(failureDialogShown());
    }

    QTemporaryDir home;
    test::VeskProcess vesk{home.path()};
};

TEST_F(TrustE2e, HostUnderARootOfTheSystemStoreIsReachedBesideTheAddedRoots) {
    sim::SimBackend backend;
    backend.setDataDir(dataUnderTestRoot());
    backend.setTls(true);
    ASSERT_TRUE(backend.listen());
    if (!runUnderTrustStore(trustStoreWithTestRoot())) GTEST_SKIP() << "no private mount namespace here";
    // The settings name the development root too: the roots the client adds
    // must not stand in for the system's.
    keepLog();
    launch(backend.baseUrl());
    expectReachedOverHttps(backend);
    vesk.quit();
    EXPECT_TRUE(logHas(kListSet));
    EXPECT_FALSE(logHas(kStoreHoldsRoots));
}

// The store holds the built-in root and the development one too: the
// client sets no list and leaves the look-up to the TLS library, which
// still finds the root of the system's store the host chains to.
TEST_F(TrustE2e, StoreHoldingEveryAddedRootSetsNoListAndItsHostsAreReached) {
    sim::SimBackend backend;
    backend.setDataDir(dataUnderTestRoot());
    backend.setTls(true);
    ASSERT_TRUE(backend.listen());
    if (!runUnderTrustStore(trustStoreWithTestRoot(true))) GTEST_SKIP() << "no private mount namespace here";
    keepLog();
    launch(backend.baseUrl());
    expectReachedOverHttps(backend);
    vesk.quit();
    EXPECT_TRUE(logHas(kStoreHoldsRoots));
    EXPECT_FALSE(logHas(kListSet));
}

TEST_F(TrustE2e, HostUnderTheDevelopmentRootIsReached) {
    sim::SimBackend backend;
    backend.setTls(true);
    ASSERT_TRUE(backend.listen());
    launch(backend.baseUrl());
    expectReachedOverHttps(backend);
    vesk.quit();
}

} // namespace
