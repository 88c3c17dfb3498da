#include "app/foundation/deploymentsettings.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/serviceregistry.h"
#include "platform/memorysecurestorage.h"
#include "support/asynctest.h"

#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

const QByteArray kTestKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

class SecureValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeploymentSettings::loadFrom(qEnvironmentVariable("VESK_CONFIG"));
        ServiceRegistry::instance().clear();
        storage = std::make_shared<MemorySecureStorage>(QStringLiteral("vesk_app_config_service"));
        ServiceRegistry::instance().registerInstance<SecureStorage>(QStringLiteral("SecureStorage"), storage);
    }
    void TearDown() override {
        ServiceRegistry::instance().clear();
        DeploymentSettings::loadFrom(qEnvironmentVariable("VESK_CONFIG"));
    }
    std::shared_ptr<MemorySecureStorage> storage;
};

TEST_F(SecureValueStoreTest, RoundTripsTexts) {
    const struct {
        const char *name;
        QString text;
        int storedLength;
    } cases[] = {
        {"empty text", QString(), 48},
        {"one block minus one", QString(15, QLatin1Char('a')), 48},
        {"exactly one block", QString(16, QLatin1Char('a')), 24 + 44},
        {"multi-byte", QStringLiteral("节点 ✓ \U0001F600 ü"), -1},
        {"json", QStringLiteral("{\"token\":\"abc\",\"list\":[1,2]}"), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = encryptSecureText(c.text);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_TRUE(stored.left(24).endsWith(QLatin1String("==")));
        if (c.storedLength > 0) {
            EXPECT_EQ(stored.length(), c.storedLength);
        }
        EXPECT_EQ(decryptSecureText(stored), c.text);

        runTask(writeSecureValue(QStringLiteral("k"), c.text));
        const auto back = runTask(readSecureValue(QStringLiteral("k")));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.text);
    }
}

TEST_F(SecureValueStoreTest, FreshIvForEveryWrite) {
    const QString a = encryptSecureText(QStringLiteral("same"));
    const QString b = encryptSecureText(QStringLiteral("same"));
    EXPECT_NE(a.left(24), b.left(24));
    EXPECT_EQ(decryptSecureText(a), QStringLiteral("same"));
    EXPECT_EQ(decryptSecureText(b), QStringLiteral("same"));
}

TEST_F(SecureValueStoreTest, DamagedStoredTextsReadAsEmpty) {
    const QString good = encryptSecureText(QStringLiteral("secret value"));
    QString flippedPadding = good;
    // The fourth character from the end carries the top six bits of the last
    // cipher byte ("==" and two padding bits follow); changing it changes the
    // last plain byte, the padding length, which can then never be valid.
    const qsizetype at = flippedPadding.size() - 4;
    flippedPadding[at] = flippedPadding[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    const struct {
        const char *name;
        QString stored;
    } cases[] = {
        {"shorter than the IV", good.left(20)},
        {"IV only", good.left(24)},
        {"invalid Base64 in the IV", QStringLiteral("!!") + good.mid(2)},
        {"invalid Base64 in the cipher text", good.left(24) + QStringLiteral("@@@@") + good.mid(28)},
        {"cipher text cut", good.left(good.size() - 4)},
        {"padding broken", flippedPadding},
        {"not Latin-1", good.left(24) + QStringLiteral("节点节点")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decryptSecureText(c.stored), QString());
        storage->values().insert(QStringLiteral("bad"), c.stored);
        const auto read = runTask(readSecureValue(QStringLiteral("bad")));
        ASSERT_TRUE(read.has_value()); // something is stored: empty text, not absent
        EXPECT_EQ(*read, QString());
        EXPECT_FALSE(runTask(readSecureJson(QStringLiteral("bad"))).has_value());
    }
}

TEST_F(SecureValueStoreTest, WrongKeyNeverGivesThePlainText) {
    const QString stored = encryptSecureTextWithKey(QStringLiteral("password1"), kTestKey);
    QByteArray otherKey = kTestKey;
    otherKey[0] = char(0x7f);
    EXPECT_NE(decryptSecureTextWithKey(stored, otherKey), QStringLiteral("password1"));
    EXPECT_EQ(decryptSecureTextWithKey(stored, kTestKey), QStringLiteral("password1"));
    EXPECT_EQ(decryptSecureTextWithKey(stored, QByteArray(5, 'x')), QString()); // not a 32-byte key
}

TEST_F(SecureValueStoreTest, WithoutPaddingNameTheBlockIsKept) {
    const QString stored = encryptSecureTextWithKey(QStringLiteral("abc"), kTestKey);
    const QString raw = decryptSecureTextWithKey(stored, kTestKey, std::nullopt);
    ASSERT_EQ(raw.size(), 16);
    EXPECT_EQ(raw.left(3), QStringLiteral("abc"));
    EXPECT_EQ(raw.at(15).unicode(), 13); // PKCS7 padding bytes left in place
}

// Our stored form is AES-256-CTR exactly as the OpenSSL command line does it.
TEST_F(SecureValueStoreTest, InteroperatesWithOpensslCommandLine) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl command not available";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyHex = QString::fromLatin1(kTestKey.toHex());
    auto openssl = [&](const QStringList &mode, const QByteArray &iv, const QByteArray &input) {
        QProcess p;
        p.start(QStringLiteral("openssl"), QStringList{QStringLiteral("enc")} + mode +
                                               QStringList{QStringLiteral("-aes-256-ctr"), QStringLiteral("-K"), keyHex,
                                                           QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()), QStringLiteral("-nosalt")});
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(10000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return p.readAllStandardOutput();
    };

    // Ours to OpenSSL: the deciphered bytes are the PKCS7-padded UTF-8 text.
    const QString text = QStringLiteral("interop ✓ 节点 over one block long");
    const QString stored = encryptSecureTextWithKey(text, kTestKey);
    const QByteArray iv = QByteArray::fromBase64(stored.left(24).toLatin1());
    const QByteArray cipher = QByteArray::fromBase64(stored.mid(24).toLatin1());
    const QByteArray plain = openssl({QStringLiteral("-d")}, iv, cipher);
    const QByteArray utf8 = text.toUtf8();
    const int pad = 16 - int(utf8.size() % 16);
    EXPECT_EQ(plain, utf8 + QByteArray(pad, char(pad)));

    // OpenSSL to ours: a text enciphered by the command line reads back.
    const QByteArray iv2 = QByteArray::fromHex("0001020304050607fffffffffffffffe"); // the counter carries past 64 bits
    const QByteArray plain2 = QByteArray("written elsewhere, read here; long enough for several blocks") ;
    const int pad2 = 16 - int(plain2.size() % 16);
    const QByteArray cipher2 = openssl({QStringLiteral("-e")}, iv2, plain2 + QByteArray(pad2, char(pad2)));
    EXPECT_EQ(decryptSecureTextWithKey(QString::fromLatin1(iv2.toBase64() + cipher2.toBase64()), kTestKey),
              QString::fromUtf8(plain2));
}

TEST_F(SecureValueStoreTest, AbsentValueRemovesTheKey) {
    runTask(writeSecureValue(QStringLiteral("user"), QStringLiteral("x")));
    ASSERT_TRUE(storage->values().contains(QStringLiteral("user")));
    runTask(writeSecureValue(QStringLiteral("user"), std::nullopt));
    EXPECT_FALSE(storage->values().contains(QStringLiteral("user")));
    EXPECT_FALSE(runTask(readSecureValue(QStringLiteral("user"))).has_value());
}

// A write that keeps failing must leave the previous value readable: the
// storage replaces in one call, so nothing is deleted first.
TEST_F(SecureValueStoreTest, FailedWritesRetryAndNeverLeaveTheKeyEmpty) {
    const struct {
        const char *name;
        int failures;
        int expectedAttempts;
        const char *expectedValue;
    } cases[] = {
        {"no failure", 0, 1, "new"},
        {"three failures then success", 3, 4, "new"},
        {"fails on every attempt", 100, 6, "old"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storage->failWrites(0);
        runTask(writeSecureValue(QStringLiteral("hostList"), QStringLiteral("old")));
        const int before = storage->writes();
        storage->failWrites(c.failures);
        runTask(writeSecureValue(QStringLiteral("hostList"), QStringLiteral("new")));
        EXPECT_EQ(storage->writes() - before, c.expectedAttempts);
        EXPECT_EQ(storage->removes(), 0);
        storage->failWrites(0);
        EXPECT_EQ(runTask(readSecureValue(QStringLiteral("hostList"))).value_or(QStringLiteral("<absent>")),
                  QString::fromLatin1(c.expectedValue));
    }
}

TEST_F(SecureValueStoreTest, FailedReadsRetryThenGiveAbsent) {
    runTask(writeSecureValue(QStringLiteral("node"), QStringLiteral("n1")));
    storage->failReads(5);
    EXPECT_EQ(runTask(readSecureValue(QStringLiteral("node"))).value_or(QString()), QStringLiteral("n1"));
    const int before = storage->reads();
    storage->failReads(6);
    EXPECT_FALSE(runTask(readSecureValue(QStringLiteral("node"))).has_value());
    EXPECT_EQ(storage->reads() - before, 6);
}

TEST_F(SecureValueStoreTest, DeleteTriesOnceAndSwallowsFailure) {
    runTask(writeSecureValue(QStringLiteral("lastOid"), QStringLiteral("42")));
    storage->failRemoves(1);
    runTask(deleteSecureValue(QStringLiteral("lastOid")));
    EXPECT_EQ(storage->removes(), 1);
    EXPECT_TRUE(storage->values().contains(QStringLiteral("lastOid")));
    runTask(deleteSecureValue(QStringLiteral("lastOid")));
    EXPECT_FALSE(storage->values().contains(QStringLiteral("lastOid")));
}

TEST_F(SecureValueStoreTest, ReadsJson) {
    runTask(writeSecureValue(QStringLiteral("obj"), QStringLiteral("{\"a\":1}")));
    runTask(writeSecureValue(QStringLiteral("num"), QStringLiteral("7")));
    runTask(writeSecureValue(QStringLiteral("bad"), QStringLiteral("{\"a\":")));
    EXPECT_EQ(runTask(readSecureJson(QStringLiteral("obj")))->toObject().value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(runTask(readSecureJson(QStringLiteral("num")))->toInt(), 7);
    EXPECT_FALSE(runTask(readSecureJson(QStringLiteral("bad"))).has_value());
    EXPECT_FALSE(runTask(readSecureJson(QStringLiteral("missing"))).has_value());
}

// Without a usable application key nothing can be deciphered: values read as
// absent and writes leave what is stored alone.
TEST_F(SecureValueStoreTest, MissingSettingsFileDisablesTheStoreWithoutWipingIt) {
    runTask(writeSecureValue(QStringLiteral("user"), QStringLiteral("kept")));
    const QString stored = storage->values().value(QStringLiteral("user"));
    DeploymentSettings::loadFrom(QStringLiteral("/nonexistent/vesk.conf"));
    EXPECT_TRUE(DeploymentSettings::instance().problem().contains(QLatin1String("/nonexistent/vesk.conf")));
    EXPECT_FALSE(runTask(readSecureValue(QStringLiteral("user"))).has_value());
    runTask(writeSecureValue(QStringLiteral("user"), std::nullopt));
    runTask(writeSecureValue(QStringLiteral("user"), QStringLiteral("other")));
    EXPECT_EQ(storage->values().value(QStringLiteral("user")), stored);
}

TEST_F(SecureValueStoreTest, NoStorageRegisteredReadsAbsent) {
    ServiceRegistry::instance().clear();
    EXPECT_FALSE(runTask(readSecureValue(QStringLiteral("user"))).has_value());
    runTask(writeSecureValue(QStringLiteral("user"), QStringLiteral("x"))); // does not throw
    runTask(deleteSecureValue(QStringLiteral("user")));
}

} // namespace
