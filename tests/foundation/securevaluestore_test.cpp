/*
 * Checks the encrypted value store at two levels: the text form it produces, and its behaviour
 * over a storage that can be told to fail. A stored text is a Base64 IV followed by the Base64
 * cipher text of the padded UTF-8 value, and the tests take it apart, damage it and exchange it
 * with the openssl command. The rest cover retries, removal, JSON reading and stores that lack a
 * key or were not opened. Absent and empty are kept distinct throughout: damaged text reads as
 * empty, while a missing key or a storage that keeps failing reads as absent.
 */
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/securevaluestore.h"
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

// A 32-byte key for the tests that call the encryption functions directly, so that they do not
// depend on the settings file.
const QByteArray kTestKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// The store under the development settings' application key over in-memory
// storage, opened for the app word as the application opens it.
class SecureValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override { secure.openFor(QStringLiteral("vesk")); }

    // Whatever name is asked for, the same storage is returned, so a second store made with this
    // factory sees what the first one wrote.
    SecureValueStore::StorageFactory factory() {
        return [this](const QString &) { return std::static_pointer_cast<SecureStorage>(storage); };
    }

    // Held here too, so that tests can inject failures, count calls and look at the raw stored
    // texts.
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>(QStringLiteral("vesk_app_config_service"));
    SecureValueStore secure{DeploymentSettings::load(DeploymentSettings::defaultPath()).appKey(), factory()};
};

TEST_F(SecureValueStoreTest, RoundTripsTexts) {
    // The IV's 16 bytes take 24 characters. Padding adds 1 to 16 bytes: 0 or 15 bytes of text
    // become one block, 24 more characters and 48 in all, while 16 bytes become two blocks, 44
    // more characters and 68 in all. A length of -1 is not checked.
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
        const QString stored = secure.encrypt(c.text);
        ASSERT_FALSE(stored.isEmpty());
        // Sixteen bytes in Base64 end in "==", which shows that the IV is encoded on its own and
        // not together with the cipher text.
        EXPECT_TRUE(stored.left(24).endsWith(QLatin1String("==")));
        if (c.storedLength > 0) {
            EXPECT_EQ(stored.length(), c.storedLength);
        }
        EXPECT_EQ(secure.decrypt(stored), c.text);

        runTask(secure.write(QStringLiteral("k"), c.text));
        const auto back = runTask(secure.read(QStringLiteral("k")));
        // Must hold even for the empty text, which has to come back as present and empty, not as
        // absent.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.text);
    }
}

TEST_F(SecureValueStoreTest, FreshIvForEveryWrite) {
    // In counter mode the same key and IV give the same key stream, so equal texts must still get
    // different IVs. Both decrypt because each carries its IV in front.
    const QString a = secure.encrypt(QStringLiteral("same"));
    const QString b = secure.encrypt(QStringLiteral("same"));
    EXPECT_NE(a.left(24), b.left(24));
    EXPECT_EQ(secure.decrypt(a), QStringLiteral("same"));
    EXPECT_EQ(secure.decrypt(b), QStringLiteral("same"));
}

TEST_F(SecureValueStoreTest, DamagedStoredTextsReadAsEmpty) {
    // Twelve bytes of text and four of padding make one block, so the stored text is 48 characters
    // long.
    const QString good = secure.encrypt(QStringLiteral("secret value"));
    QString flippedPadding = good;
    // The fourth character from the end carries the top six bits of the last
    // cipher byte ("==" and two padding bits follow); changing it changes the
    // last plain byte, the padding length, which can then never be valid.
    const qsizetype at = flippedPadding.size() - 4;
    // Choosing between two letters guarantees that the character really changes, whatever the
    // random IV made it.
    flippedPadding[at] = flippedPadding[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // Each row damages one part. Cutting four characters from the end leaves 20 of cipher text,
    // which is 15 bytes and no longer a whole block.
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
        EXPECT_EQ(secure.decrypt(c.stored), QString());
        // Put into the storage directly, past the store's own encryption, which would not produce
        // such a text.
        storage->values().insert(QStringLiteral("bad"), c.stored);
        const auto read = runTask(secure.read(QStringLiteral("bad")));
        ASSERT_TRUE(read.has_value()); // something is stored: empty text, not absent
        EXPECT_EQ(*read, QString());
        // Empty text is not valid JSON, so the damaged value gives no document here although
        // read() reports it as present.
        EXPECT_FALSE(runTask(secure.readJson(QStringLiteral("bad"))).has_value());
    }
}

TEST_F(SecureValueStoreTest, WrongKeyNeverGivesThePlainText) {
    const QString stored = encryptSecureTextWithKey(QStringLiteral("password1"), kTestKey);
    QByteArray otherKey = kTestKey;
    otherKey[0] = char(0x7f);
    // Only a difference is required, not an empty result: the wrong key yields noise, and whether
    // that passes the padding check is left to chance.
    EXPECT_NE(decryptSecureTextWithKey(stored, otherKey), QStringLiteral("password1"));
    EXPECT_EQ(decryptSecureTextWithKey(stored, kTestKey), QStringLiteral("password1"));
    EXPECT_EQ(decryptSecureTextWithKey(stored, QByteArray(5, 'x')), QString()); // not a 32-byte key
}

TEST_F(SecureValueStoreTest, WithoutPaddingNameTheBlockIsKept) {
    const QString stored = encryptSecureTextWithKey(QStringLiteral("abc"), kTestKey);
    // Passing no padding name skips the removal of padding, so the whole block comes back: 3 bytes
    // of text and 13 of padding, each with the value 13.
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
    // Runs the command with the raw key and IV given in hex, so no password or salt takes part and
    // the result depends on these inputs alone.
    auto openssl = [&](const QStringList &mode, const QByteArray &iv, const QByteArray &input) {
        QProcess p;
        p.start(QStringLiteral("openssl"), QStringList{QStringLiteral("enc")} + mode +
                                               QStringList{QStringLiteral("-aes-256-ctr"), QStringLiteral("-K"), keyHex,
                                                           QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()), QStringLiteral("-nosalt")});
        p.write(input);
        // Tells the command that its input is complete; without it the command would go on waiting
        // for more.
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
    // Between 1 and 16: a text that already fills its last block gets a whole block of padding.
    // Counter mode needs no padding, so the command leaves it in its output and the test has to
    // add it to the expected bytes.
    const int pad = 16 - int(utf8.size() % 16);
    EXPECT_EQ(plain, utf8 + QByteArray(pad, char(pad)));

    // OpenSSL to ours: a text enciphered by the command line reads back.
    const QByteArray iv2 = QByteArray::fromHex("0001020304050607fffffffffffffffe"); // the counter carries past 64 bits
    // Sixty bytes, padded by four to four blocks. The low half of the counter starts two short of
    // wrapping, so the third block is the first to need the carry into the upper half.
    const QByteArray plain2 = QByteArray("written elsewhere, read here; long enough for several blocks") ;
    const int pad2 = 16 - int(plain2.size() % 16);
    // The padding is added by hand because the command adds none in this mode, while our side
    // expects to remove it.
    const QByteArray cipher2 = openssl({QStringLiteral("-e")}, iv2, plain2 + QByteArray(pad2, char(pad2)));
    EXPECT_EQ(decryptSecureTextWithKey(QString::fromLatin1(iv2.toBase64() + cipher2.toBase64()), kTestKey),
              QString::fromUtf8(plain2));
}

TEST_F(SecureValueStoreTest, AbsentValueRemovesTheKey) {
    runTask(secure.write(QStringLiteral("user"), QStringLiteral("x")));
    ASSERT_TRUE(storage->values().contains(QStringLiteral("user")));
    // Writing no value means removal, unlike writing empty text, which is stored as a value.
    runTask(secure.write(QStringLiteral("user"), std::nullopt));
    EXPECT_FALSE(storage->values().contains(QStringLiteral("user")));
    EXPECT_FALSE(runTask(secure.read(QStringLiteral("user"))).has_value());
}

// A write that keeps failing must leave the previous value readable: the
// storage replaces in one call, so nothing is deleted first.
TEST_F(SecureValueStoreTest, FailedWritesRetryAndNeverLeaveTheKeyEmpty) {
    // One attempt and up to five retries: 3 failures succeed on the fourth attempt, and 100
    // failures stop after the sixth with "old" still in place.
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
        runTask(secure.write(QStringLiteral("hostList"), QStringLiteral("old")));
        // The counter includes failed attempts and runs on through all rows, so each row compares
        // against its own starting point.
        const int before = storage->writes();
        storage->failWrites(c.failures);
        runTask(secure.write(QStringLiteral("hostList"), QStringLiteral("new")));
        EXPECT_EQ(storage->writes() - before, c.expectedAttempts);
        EXPECT_EQ(storage->removes(), 0);
        // The last row leaves failures unused after six attempts; they are lifted so that the
        // storage works normally again.
        storage->failWrites(0);
        EXPECT_EQ(runTask(secure.read(QStringLiteral("hostList"))).value_or(QStringLiteral("<absent>")),
                  QString::fromLatin1(c.expectedValue));
    }
}

TEST_F(SecureValueStoreTest, FailedReadsRetryThenGiveAbsent) {
    runTask(secure.write(QStringLiteral("node"), QStringLiteral("n1")));
    // Five failures still leave the sixth attempt to succeed. With six, further down, every
    // attempt is used up and the value reads as absent although it is still stored.
    storage->failReads(5);
    EXPECT_EQ(runTask(secure.read(QStringLiteral("node"))).value_or(QString()), QStringLiteral("n1"));
    const int before = storage->reads();
    storage->failReads(6);
    EXPECT_FALSE(runTask(secure.read(QStringLiteral("node"))).has_value());
    EXPECT_EQ(storage->reads() - before, 6);
}

TEST_F(SecureValueStoreTest, DeleteTriesOnceAndSwallowsFailure) {
    runTask(secure.write(QStringLiteral("lastOid"), QStringLiteral("42")));
    // A single failure is enough to show that removal is not retried: a second attempt would have
    // succeeded and taken the value away.
    storage->failRemoves(1);
    runTask(secure.remove(QStringLiteral("lastOid")));
    EXPECT_EQ(storage->removes(), 1);
    EXPECT_TRUE(storage->values().contains(QStringLiteral("lastOid")));
    runTask(secure.remove(QStringLiteral("lastOid")));
    EXPECT_FALSE(storage->values().contains(QStringLiteral("lastOid")));
}

TEST_F(SecureValueStoreTest, ReadsJson) {
    runTask(secure.write(QStringLiteral("obj"), QStringLiteral("{\"a\":1}")));
    // A bare number is valid JSON too, so readJson() is not limited to objects. Text that does not
    // parse gives no value, just like a missing key.
    runTask(secure.write(QStringLiteral("num"), QStringLiteral("7")));
    runTask(secure.write(QStringLiteral("bad"), QStringLiteral("{\"a\":")));
    EXPECT_EQ(runTask(secure.readJson(QStringLiteral("obj")))->toObject().value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(runTask(secure.readJson(QStringLiteral("num")))->toInt(), 7);
    EXPECT_FALSE(runTask(secure.readJson(QStringLiteral("bad"))).has_value());
    EXPECT_FALSE(runTask(secure.readJson(QStringLiteral("missing"))).has_value());
}

// Without a usable application key nothing can be deciphered: values read as
// absent and writes leave what is stored alone.
TEST_F(SecureValueStoreTest, MissingSettingsFileDisablesTheStoreWithoutWipingIt) {
    runTask(secure.write(QStringLiteral("user"), QStringLiteral("kept")));
    const QString stored = storage->values().value(QStringLiteral("user"));
    // Loading a file that does not exist does not throw; it gives settings whose problem text
    // names the path.
    const DeploymentSettings missing = DeploymentSettings::load(QStringLiteral("/nonexistent/vesk.conf"));
    EXPECT_TRUE(missing.problem().contains(QLatin1String("/nonexistent/vesk.conf")));
    // Shares the storage with the fixture's store, so any change it made would show in the
    // comparison at the end.
    SecureValueStore keyless(missing.appKey(), factory());
    keyless.openFor(QStringLiteral("vesk"));
    EXPECT_FALSE(runTask(keyless.read(QStringLiteral("user"))).has_value());
    // Removal needs no key to carry out, so it is tried as well as an overwrite; neither may touch
    // the stored text.
    runTask(keyless.write(QStringLiteral("user"), std::nullopt));
    runTask(keyless.write(QStringLiteral("user"), QStringLiteral("other")));
    EXPECT_EQ(storage->values().value(QStringLiteral("user")), stored);
}

// Until the store is opened for an app word it has no storage: nothing is
// read or written, and nothing throws.
TEST_F(SecureValueStoreTest, UnopenedStoreReadsAbsent) {
    runTask(secure.write(QStringLiteral("user"), QStringLiteral("kept")));
    const QString stored = storage->values().value(QStringLiteral("user"));
    // Has the proper application key, so the missing openFor() call is the only thing that sets it
    // apart from the fixture's store.
    SecureValueStore unopened(DeploymentSettings::load(DeploymentSettings::defaultPath()).appKey(), factory());
    EXPECT_FALSE(runTask(unopened.read(QStringLiteral("user"))).has_value());
    runTask(unopened.write(QStringLiteral("user"), QStringLiteral("x"))); // does not throw
    runTask(unopened.remove(QStringLiteral("user")));
    EXPECT_EQ(storage->values().value(QStringLiteral("user")), stored);
}

} // namespace
