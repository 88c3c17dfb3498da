/*
 * Checks what becomes of values that an older build left in the INI preferences: some stay, some
 * move into the encrypted store, the rest are dropped, and pending transactions are pruned by age.
 * Most tests write the INI file directly, load it through Preferences, run the migration and read
 * the outcome back through the secure store. That store works on in-memory storage whose write
 * counter shows whether a run touched anything. The secure store has to be opened before its first
 * use, and the migration has to come before the prune.
 */
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/preferencemigration.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "platform/memorysecurestorage.h"
#include "support/asynctest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {

class PreferenceMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Until it is opened the store has no storage, and every secure value in these tests would
        // read as absent.
        secureStore.openFor(QStringLiteral("vesk"));
        path = dir.filePath(QStringLiteral("prefs.ini"));
    }

    // Values as an older build left them in the INI file, then a fresh load.
    std::shared_ptr<Preferences> storeWith(const QVariantMap &values) {
        {
            // The inner block ends the QSettings object, which writes its values to the file,
            // before Preferences opens the same path. Clearing first makes the file hold exactly
            // the given values.
            QSettings ini(path, QSettings::IniFormat);
            ini.clear();
            for (auto it = values.begin(); it != values.end(); ++it) ini.setValue(it.key(), it.value());
        }
        auto prefs = std::make_shared<Preferences>(path);
        runTask(prefs->reload());
        return prefs;
    }
    // The marker tells a key with nothing stored from one that holds empty text, a difference
    // several tests rely on.
    QString secure(const QString &key) { return runTask(secureStore.read(key)).value_or(QStringLiteral("<absent>")); }

    QTemporaryDir dir;
    QString path;
    // Kept by the fixture as well as handed to the secure store, so that a test can read the write
    // counter.
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>(QStringLiteral("vesk_app_config_service"));
    // Under the development settings' application key, as the application runs in tests.
    SecureValueStore secureStore{DeploymentSettings::load(DeploymentSettings::defaultPath()).appKey(),
                                 [this](const QString &) { return std::static_pointer_cast<SecureStorage>(storage); }};
};

TEST_F(PreferenceMigrationTest, MovesOldValuesAndKeepsTheList) {
    // Encrypted by the same store that the migration is given, so the key matches. The umlaut
    // checks that non-ASCII text survives.
    const QString password = secureStore.encrypt(QStringLiteral("pässword"));
    // Eight values go in. Three are on the list of preferences to keep, four belong in the secure
    // store, and "removedFeatureFlag" is known to neither and is simply dropped, so three keys
    // remain.
    auto prefs = storeWith({
        {QStringLiteral("privacyPolicyAgreed"), true},
        {QStringLiteral("langCode"), QStringLiteral("zh_hans")},
        {QStringLiteral("app"), QStringLiteral("vesk")},
        {QStringLiteral("hostList"), QStringList{QStringLiteral("https://a.test"), QStringLiteral("https://b.test")}},
        {QStringLiteral("needleList"), QStringList{QStringLiteral("https://n.test/x")}}, // one entry reads back as text
        {QStringLiteral("username"), QStringLiteral("me@example.test")},
        {QStringLiteral("passwordSecure"), password},
        {QStringLiteral("removedFeatureFlag"), 3},
    });
    runTask(migratePreferencesAndPrune(*prefs, secureStore));

    // Lists are stored as compact JSON arrays. The one-entry list, which the INI file returns as
    // plain text, must still become an array and not a bare string.
    EXPECT_EQ(secure(QStringLiteral("hostList")), QStringLiteral("[\"https://a.test\",\"https://b.test\"]"));
    EXPECT_EQ(secure(QStringLiteral("needleList")), QStringLiteral("[\"https://n.test/x\"]"));
    EXPECT_EQ(secure(QStringLiteral("username")), QStringLiteral("me@example.test"));
    // The old value is decrypted and stored under a new name, "password" in place of
    // "passwordSecure".
    EXPECT_EQ(secure(QStringLiteral("password")), QStringLiteral("pässword"));
    QStringList keys = prefs->keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("app"), QStringLiteral("langCode"), QStringLiteral("privacyPolicyAgreed")}));
    // Removed from the platform store as well, and a second run changes nothing.
    Preferences reread(path);
    runTask(reread.reload());
    EXPECT_EQ(reread.keys().size(), 3);
    // Taken after the first run: with nothing left to move, the second run must not write even an
    // unchanged value.
    const int writes = storage->writes();
    runTask(migratePreferencesAndPrune(reread, secureStore));
    EXPECT_EQ(storage->writes(), writes);
}

TEST_F(PreferenceMigrationTest, UndecryptablePasswordBecomesEmpty) {
    auto prefs = storeWith({{QStringLiteral("passwordSecure"), QStringLiteral("garbage")}});
    runTask(migratePreferencesAndPrune(*prefs, secureStore));
    // Empty text and not the absent marker: the key is still written when the old value cannot be
    // decrypted, and the old preference is removed all the same.
    EXPECT_EQ(secure(QStringLiteral("password")), QString());
    EXPECT_FALSE(prefs->contains(QStringLiteral("passwordSecure")));
}

TEST_F(PreferenceMigrationTest, PrunesPendingTransactions) {
    // A fixed time is passed to the prune, so the age limit can be tested to the millisecond.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-16T12:00:00Z"), Qt::ISODate);
    const qint64 ms = now.toMSecsSinceEpoch();
    const qint64 day = 86400LL * 1000;
    // An entry goes when it is more than three days old: 3 days and 1 second is out, exactly 3
    // days stays. An entry without a date goes too. If one entry is not a map the whole value is
    // left as it was, even though "old" beside it has long expired.
    const struct {
        const char *name;
        QString stored; // absent when empty
        QString expected;
    } cases[] = {
        {"old, recent and undated entries",
         QStringLiteral("{\"old\":{\"attempt\":1,\"transactionDate\":%1},\"new\":{\"attempt\":2,\"transactionDate\":%2},\"nodate\":{\"attempt\":1}}")
             .arg(ms - 3 * day - 1000)
             .arg(ms - 2 * day),
         QStringLiteral("{\"new\":{\"attempt\":2,\"transactionDate\":%1}}").arg(ms - 2 * day)},
        {"exactly three days old stays", QStringLiteral("{\"t\":{\"transactionDate\":%1}}").arg(ms - 3 * day),
         QStringLiteral("{\"t\":{\"transactionDate\":%1}}").arg(ms - 3 * day)},
        {"every entry removed deletes the value", QStringLiteral("{\"old\":{\"transactionDate\":1}}"), QStringLiteral("<absent>")},
        {"not an object deletes the value", QStringLiteral("[1,2]"), QStringLiteral("<absent>")},
        {"an entry that is not a map leaves it alone", QStringLiteral("{\"x\":5,\"old\":{\"transactionDate\":1}}"),
         QStringLiteral("{\"x\":5,\"old\":{\"transactionDate\":1}}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, so a value deleted by one row does not affect the next.
        runTask(secureStore.write(QStringLiteral("pendingTransactions"), c.stored));
        runTask(prunePendingTransactions(secureStore, runTask(secureStore.readJson(QStringLiteral("pendingTransactions"))), now));
        EXPECT_EQ(secure(QStringLiteral("pendingTransactions")), c.expected);
    }
    runTask(prunePendingTransactions(secureStore, std::nullopt, now)); // nothing stored: nothing happens
}

// An old "pendingTransactions" preference is moved into the secure store
// before the prune reads it, so the prune sees (and prunes) the moved value
// instead of being overwritten by it afterwards.
TEST_F(PreferenceMigrationTest, MigrationRunsBeforeThePruneOnPendingTransactions) {
    // The real time is needed here, because the combined function takes no time of its own.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // This value is replaced by the one moved from the preferences. Were the prune to run first,
    // it would work on this text, and the moved text would still hold "old" at the end.
    runTask(secureStore.write(QStringLiteral("pendingTransactions"), QStringLiteral("{\"stale\":{\"transactionDate\":1}}")));
    const QString legacy = QStringLiteral("{\"old\":{\"transactionDate\":1},\"live\":{\"attempt\":0,\"transactionDate\":%1}}").arg(ms);
    auto prefs = storeWith({{QStringLiteral("pendingTransactions"), legacy}});
    runTask(migratePreferencesAndPrune(*prefs, secureStore));
    EXPECT_EQ(secure(QStringLiteral("pendingTransactions")), QStringLiteral("{\"live\":{\"attempt\":0,\"transactionDate\":%1}}").arg(ms));
    EXPECT_FALSE(prefs->contains(QStringLiteral("pendingTransactions")));
}

TEST_F(PreferenceMigrationTest, ReloadSeesValuesWrittenElsewhere) {
    auto prefs = storeWith({{QStringLiteral("guest"), true}});
    EXPECT_EQ(prefs->boolValue(QStringLiteral("guest")), std::optional<bool>(true));
    {
        QSettings other(path, QSettings::IniFormat);
        other.setValue(QStringLiteral("nextConfig"), QStringLiteral("2026-12-16 12:00:00.000Z"));
    }
    // The store answers from what it last loaded, so the other writer's value appears only after
    // the reload.
    EXPECT_FALSE(prefs->contains(QStringLiteral("nextConfig")));
    runTask(prefs->reload());
    EXPECT_EQ(prefs->stringValue(QStringLiteral("nextConfig")).value_or(QString()), QStringLiteral("2026-12-16 12:00:00.000Z"));
}

} // namespace
