// How the system's roots are read: the scan over a trust store folder the
// test writes, with the names, links and leftovers real stores hold; and
// whether a root the client adds is found there as the TLS library finds it.
#include "app/backend/tlswarmup.h"
#include "app/backend/trustinstall.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>

using namespace vesk;

// A failing comparison names the certificates, not their bytes.
static void PrintTo(const QSslCertificate &certificate, std::ostream *os) {
    *os << certificate.subjectInfo(QSslCertificate::CommonName).join(QLatin1Char(',')).toStdString();
}

namespace {

QSslCertificate certificateAt(const char *relative) {
    const auto read = QSslCertificate::fromPath(qEnvironmentVariable("VESK_SOURCE_DIR") + QLatin1Char('/') + QLatin1String(relative));
    return read.size() == 1 ? read.first() : QSslCertificate();
}

// Four distinct certificates from the source tree, and a folder to lay them out in.
class TrustStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const QSslCertificate &c : {a, b, c, d}) ASSERT_FALSE(c.isNull());
        ASSERT_EQ((QSet<QSslCertificate>{a, b, c, d}).size(), 4);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QList<QSslCertificate> &certificates) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QSslCertificate &c : certificates) f.write(c.toPem());
    }
    void writeText(const QString &name, const QByteArray &text) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void link(const QString &target, const QString &name) { ASSERT_TRUE(QFile::link(target, path(name))); }
    void folder(const QString &name) { ASSERT_TRUE(QDir().mkpath(path(name))); }

    QTemporaryDir dir;
    // Their subject hashes, as `openssl x509 -hash` gives them: a's is 17015cd6,
    // b's 9189c868.
    const QSslCertificate a = certificateAt("tests/e2e/certs/system-root.pem");
    const QSslCertificate b = certificateAt("sim/data/tls/ca.pem");
    const QSslCertificate c = certificateAt("sim/nodes/certs/ca.pem");
    const QSslCertificate d = certificateAt("sim/data/tls/server.pem");
};

QSet<QSslCertificate> asSet(const QList<QSslCertificate> &list) { return QSet<QSslCertificate>(list.cbegin(), list.cend()); }

} // namespace

// Only names by subject hash count, each root once however many files or
// links name it; entries nothing can be read from (root included) are passed
// over: a link to nowhere, a folder and a file of no certificate, each named
// like a root. The bundle is not read while hashed names exist.
TEST_F(TrustStoreTest, HashedNamesAreReadEachRootOnceAndTheRestPassedOver) {
    folder("certs");
    write("certs/aaaaaaaa.0", {a});
    write("certs/bbbbbbbb.0", {b});
    write("certs/aaaaaaaa.1", {a}); // the same root in a file of its own
    write("certs/root-c.pem", {c});
    link("root-c.pem", "certs/cccccccc.0");      // as the system links its roots
    link("aaaaaaaa.0", "certs/0aaaaaaa.0");      // a second name for one file
    write("certs/ca-certificates.crt", {d});     // a bundle beside the hashed names
    link("missing.pem", "certs/dddddddd.0");     // a link to nowhere
    folder("certs/eeeeeeee.0");                  // a folder, not a file
    writeText("certs/ffffffff.0", "not a certificate\n");
    link(path("certs"), "linked");               // one folder by two paths
    write("bundle.crt", {d});

    const QList<QSslCertificate> roots =
        readTrustStore(TrustStoreLayout{{path("certs"), path("linked"), path("no-such-folder")}, {path("bundle.crt")}});
    EXPECT_EQ(roots.size(), 3);
    EXPECT_EQ(asSet(roots), (QSet<QSslCertificate>{a, b, c}));
}

// A store without hashed names is read as Qt lists it: the .pem and .crt files
// of its folders, then its bundles, each root once.
TEST_F(TrustStoreTest, WithoutHashedNamesTheFilesAndBundlesAreReadInstead) {
    struct Case {
        const char *name;
        QStringList files; // written into the folder
        QList<QSslCertificate> expected;
    };
    const Case cases[] = {
        {"empty folder", {}, {b, a}},
        {"a bundle in the folder", {"ca-certificates.crt"}, {c, b, a}},
        {"files of other names only", {"README", "root.der"}, {b, a}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir store;
        ASSERT_TRUE(store.isValid());
        for (const QString &file : k.files) {
            QFile f(store.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.toPem());
        }
        write("bundle-one.crt", {b, a});
        write("bundle-two.crt", {a});
        QFile::remove(path("bundle-link.crt"));
        link(path("bundle-one.crt"), "bundle-link.crt");
        const QList<QSslCertificate> roots = readTrustStore(TrustStoreLayout{
            {store.path()}, {path("bundle-one.crt"), path("bundle-link.crt"), path("bundle-two.crt"), path("no-such-bundle.crt")}});
        EXPECT_EQ(roots, k.expected);
    }
}

// An added root is in the store only where the library's look-up finds it:
// under its subject hash, numbered from 0 without a gap, in one of the
// folders; the file must hold that very root.
TEST_F(TrustStoreTest, AnAddedRootIsHeldOnlyUnderItsHashedName) {
    struct File {
        QString name;
        QSslCertificate root;
    };
    struct Case {
        const char *name;
        QList<File> first;  // files of the first folder
        QList<File> second; // files of the second
        bool held;
    };
    const Case cases[] = {
        {"under its hash", {{"17015cd6.0", a}}, {}, true},
        {"in the second folder", {{"9189c868.0", b}}, {{"17015cd6.0", a}}, true},
        {"after another root of its hash", {{"17015cd6.0", d}, {"17015cd6.1", a}}, {}, true},
        {"past a gap in the numbers", {{"17015cd6.1", a}}, {}, false},
        {"only under a name of its own", {{"system-root.pem", a}, {"ca-certificates.crt", a}}, {}, false},
        {"another root under its hash", {{"17015cd6.0", b}}, {}, false},
        {"under another root's hash", {{"9189c868.0", a}}, {}, false},
        {"nowhere", {}, {}, false},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString first = QStringLiteral("case%1/first").arg(n);
        const QString second = QStringLiteral("case%1/second").arg(n++);
        folder(first);
        folder(second);
        for (const File &f : k.first) write(first + QLatin1Char('/') + f.name, {f.root});
        for (const File &f : k.second) write(second + QLatin1Char('/') + f.name, {f.root});
        EXPECT_EQ(storeHoldsRoot(TrustStoreLayout{{path(first), path(second)}, {}}, a), k.held);
    }
}

// Where the store holds every added root, nothing is set and the library
// keeps looking the system's roots up itself; where one is missing, the
// store's roots are set with the added ones, each once.
TEST_F(TrustStoreTest, EveryAddedRootHeldSetsNoListAndOneMissingSetsTheStoreBesideThem) {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });
    const QList<QSslCertificate> before = saved.caCertificates();
    folder("certs");
    write("certs/root-a.pem", {a});
    link("root-a.pem", "certs/17015cd6.0");
    write("certs/9189c868.0", {b});
    const TrustStoreLayout store{{path("certs")}, {}};

    QFuture<TrustRoad> held = installTrustInBackground({a, b}, store);
    held.waitForFinished();
    EXPECT_EQ(held.result(), TrustRoad::StoreHoldsTheAddedRoots);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);

    QFuture<TrustRoad> missing = installTrustInBackground({b, c}, store);
    missing.waitForFinished();
    EXPECT_EQ(missing.result(), TrustRoad::StoreReadBesideTheAddedRoots);
    const QList<QSslCertificate> roots = QSslConfiguration::defaultConfiguration().caCertificates();
    const QSet<QSslCertificate> expected = asSet(before) + QSet<QSslCertificate>{a, b, c};
    EXPECT_EQ(asSet(roots), expected);
    EXPECT_EQ(roots.size(), asSet(roots).size());
}
