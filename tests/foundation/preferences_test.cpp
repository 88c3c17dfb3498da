/*
 * Checks that a Preferences store answers from memory at once while its changes reach the INI file
 * through a shared background writer, in the order they were made. The tests compare both sides,
 * the store's own answers and the file as a separate QSettings reads it. Opening a store and
 * reloading one both read behind the writes already queued, so neither misses an earlier change.
 */
#include "app/foundation/preferences.h"
#include "app/foundation/preferencewriter.h"
#include "support/asynctest.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace vesk;
using vesk::test::runTask;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // Looks at the file past any store's memory. An invalid result means that the key is not
    // there.
    QVariant onDisk(const QString &key) { return QSettings(path, QSettings::IniFormat).value(key); }

    QTemporaryDir dir;
    // Its initialiser uses the directory, which therefore has to be declared first.
    QString path = dir.filePath(QStringLiteral("prefs.ini"));
};

TEST_F(PreferencesTest, WritesReachTheFileInTheirOrderByTheTimeTheStoreGoes) {
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("gone"), QStringLiteral("x"));
    }
    {
        // The block is the point of the test: once the store is destroyed, its queued writes must
        // be on disk. Writing 1 and then 2 to the same key shows that their order was kept.
        Preferences prefs(path);
        EXPECT_EQ(prefs.value(QStringLiteral("gone")).toString(), QStringLiteral("x"));
        prefs.setValue(QStringLiteral("a"), 1);
        prefs.setValue(QStringLiteral("a"), 2);
        prefs.remove(QStringLiteral("gone"));
        prefs.setValue(QStringLiteral("b"), QStringLiteral("kept"));
        EXPECT_EQ(prefs.value(QStringLiteral("a")).toInt(), 2);
        EXPECT_FALSE(prefs.contains(QStringLiteral("gone")));
    }
    EXPECT_EQ(onDisk(QStringLiteral("a")).toInt(), 2);
    EXPECT_FALSE(onDisk(QStringLiteral("gone")).isValid());
    EXPECT_EQ(onDisk(QStringLiteral("b")).toString(), QStringLiteral("kept"));
}

TEST_F(PreferencesTest, AStoreOpenedWhileAnotherWritesReadsWhatItWrote) {
    // This store is still alive when the second one opens, so its destruction cannot be what
    // brought the value to disk.
    Preferences first(path);
    first.setValue(QStringLiteral("langCode"), QStringLiteral("zh_hans"));
    first.remove(QStringLiteral("none"));
    Preferences second(path);
    EXPECT_EQ(second.value(QStringLiteral("langCode")).toString(), QStringLiteral("zh_hans"));
}

// The window's thread never waits for the disk: a write returns while the
// writer is held, and lands once it goes on.
TEST_F(PreferencesTest, AWriteReturnsWhileTheWriterIsBusyAndLandsAfterwards) {
    Preferences prefs(path);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the writer in a job until the promise is fulfilled; later writes queue behind it. The
    // future is captured by value, so the job has its own copy.
    PreferenceWriter::shared()->post([released] { released.wait(); });
    prefs.setValue(QStringLiteral("privacyPolicyAgreed"), true);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("privacyPolicyAgreed")), true);
    EXPECT_FALSE(onDisk(QStringLiteral("privacyPolicyAgreed")).isValid());
    // Has to come before the next store is opened, because that store's read waits its turn behind
    // the held job.
    release.set_value();
    // A store opened now reads behind the write.
    EXPECT_EQ(Preferences(path).boolValue(QStringLiteral("privacyPolicyAgreed")), true);
}

// A reload reads the file as another run left it; what this store changed
// while the reload was on its way is neither lost from the cache nor from disk.
TEST_F(PreferencesTest, AReloadTakesInOtherWritesAndKeepsChangesMadeWhileItRan) {
    Preferences prefs(path);
    prefs.setValue(QStringLiteral("dropped"), 1);
    {
        QSettings other(path, QSettings::IniFormat);
        other.setValue(QStringLiteral("fromOtherRun"), QStringLiteral("yes"));
    }
    // A QCoro task starts running when it is called, so the reload is already under way when the
    // two changes below are made.
    QCoro::Task<> reload = prefs.reload();
    prefs.setValue(QStringLiteral("host"), QStringLiteral("https://a.test"));
    prefs.remove(QStringLiteral("dropped"));
    runTask(std::move(reload));
    EXPECT_EQ(prefs.value(QStringLiteral("fromOtherRun")).toString(), QStringLiteral("yes"));
    EXPECT_EQ(prefs.value(QStringLiteral("host")).toString(), QStringLiteral("https://a.test"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("dropped")));
    // The second reload takes its values from the file, which proves that the changes reached the
    // disk and not only the cache.
    runTask(prefs.reload());
    EXPECT_EQ(prefs.value(QStringLiteral("host")).toString(), QStringLiteral("https://a.test"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("dropped")));
    EXPECT_EQ(prefs.value(QStringLiteral("fromOtherRun")).toString(), QStringLiteral("yes"));
}

} // namespace
