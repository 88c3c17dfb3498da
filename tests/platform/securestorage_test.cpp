/*
 * Tests the storages for small secret values: one in a private file, one in the desktop's Secret
 * Service, and the system storage that picks between them. One shared routine runs the same read,
 * write, replace and remove cycle through whichever storage it is handed. Tests that depend on the
 * session bus start this binary again as a child process with its own home folder and environment,
 * and judge it by its exit code and printed summary. The child tests are disabled and also look
 * for an environment variable, so a normal run passes them by.
 */
#include "platform/filesecurestorage.h"
#include "platform/secretservicestorage.h"
#include "platform/systemsecurestorage.h"
#include "support/asynctest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vesk;
using vesk::test::runTask;

namespace {

// Read, write, replace and remove through one storage.
void exerciseStorage(SecureStorage &storage) {
    const QString key = QStringLiteral("user");
    // The key must be absent at the start, so callers pass a storage that has not kept a "user"
    // value. The routine removes the key again at the end, which leaves nothing behind for checks
    // that follow.
    EXPECT_FALSE(runTask(storage.read(key)).has_value());
    runTask(storage.write(key, QStringLiteral("first")));
    // value_or turns a missing value into an empty string, which can never equal the expected
    // text, so a lost write fails here without an exception.
    EXPECT_EQ(runTask(storage.read(key)).value_or(QString()), QStringLiteral("first"));
    runTask(storage.write(key, QStringLiteral("second")));
    EXPECT_EQ(runTask(storage.read(key)).value_or(QString()), QStringLiteral("second"));
    runTask(storage.remove(key));
    EXPECT_FALSE(runTask(storage.read(key)).has_value());
    runTask(storage.remove(key)); // removing nothing is no failure
}

TEST(FileSecureStorage, KeepsValuesInAUserPrivateFile) {
    QTemporaryDir dir;
    // The folder does not exist yet; the storage has to create it. Its permissions are therefore
    // the storage's own work and not those of the temporary folder around it.
    const QString folder = dir.filePath(QStringLiteral("secure"));
    FileSecureStorage storage(QStringLiteral("vesk_app_config_service"), folder);
    exerciseStorage(storage);
    runTask(storage.write(QStringLiteral("hostList"), QStringLiteral("enciphered-text")));
    const QFileInfo file(storage.path());
    ASSERT_TRUE(file.exists());
    // Masks out the forbidden bits and expects none to remain: mode 0600 leaves nothing, while
    // 0640 would leave ReadGroup. An exact comparison would not do, because Qt also reports the
    // current user's rights in the same flags.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup), QFile::Permissions());

    // Each account has its own file; a hostile account name stays inside the folder.
    FileSecureStorage other(QStringLiteral("../../evil"), folder);
    EXPECT_FALSE(runTask(other.read(QStringLiteral("hostList"))).has_value());
    EXPECT_TRUE(other.path().startsWith(folder + QLatin1Char('/')));
    // Needed beside the prefix check: folder + "/../../evil" would pass startsWith and still lead
    // outside. With no slash in the rest, the file sits directly in the folder.
    EXPECT_FALSE(other.path().mid(folder.size() + 1).contains(QLatin1Char('/')));
}

TEST(FileSecureStorage, DamagedFileIsAFailureNotAnEmptyStore) {
    QTemporaryDir dir;
    FileSecureStorage storage(QStringLiteral("a"), dir.path());
    // Creates the file first, so that the damage below hits the very path the storage reads.
    runTask(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    QFile f(storage.path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{not json");
    f.close();
    // An exception keeps "cannot be read" apart from "no such key", which is an empty optional.
    EXPECT_THROW(runTask(storage.read(QStringLiteral("k"))), SecureStorageError);
    // A write must not replace the damaged file with one that lost every other key.
    EXPECT_THROW(runTask(storage.write(QStringLiteral("k2"), QStringLiteral("v2"))), SecureStorageError);
}

// Calls are made one after another without waiting, as the client's
// services do; each must see the ones made before it, through any storage of
// the same account, and no write may lose another.
TEST(FileSecureStorage, CallsMadeWithoutWaitingKeepTheirOrder) {
    QTemporaryDir dir;
    // Two objects with the same account and folder share one file, so an order kept inside a
    // single object would not be enough.
    FileSecureStorage first(QStringLiteral("a"), dir.path());
    FileSecureStorage second(QStringLiteral("a"), dir.path());
    std::vector<QCoro::Task<>> writes;
    // Odd numbers go through second and even ones through first, so neighbouring writes come from
    // different objects. If two of them read the file before either saved it, the later save would
    // drop the other's key.
    for (int i = 0; i < 20; ++i)
        writes.push_back((i % 2 ? second : first).write(QStringLiteral("k%1").arg(i), QStringLiteral("v%1").arg(i)));
    // k3 was written through second and is removed through first, so the removal must wait for a
    // write queued by the other object.
    writes.push_back(first.remove(QStringLiteral("k3")));
    writes.push_back(second.write(QStringLiteral("k5"), QStringLiteral("replaced")));
    // The reads are also requested before anything has been awaited. They must still see v19, the
    // removal of k3 and the new k5, because those calls were made earlier.
    auto lastKey = second.read(QStringLiteral("k19"));
    auto removed = second.read(QStringLiteral("k3"));
    auto replaced = first.read(QStringLiteral("k5"));
    // The coroutine reaches the vector through the lambda's capture. The lambda is a temporary
    // that lives until the end of this statement, so calling it and running its task must stay in
    // one statement.
    runTask([&]() -> QCoro::Task<> {
        for (auto &w : writes) co_await std::move(w);
    }());
    EXPECT_EQ(runTask(std::move(lastKey)).value_or(QString()), QStringLiteral("v19"));
    EXPECT_FALSE(runTask(std::move(removed)).has_value());
    EXPECT_EQ(runTask(std::move(replaced)).value_or(QString()), QStringLiteral("replaced"));
    for (int i = 0; i < 20; ++i) {
        // These two were removed and replaced above. The other 18 keys must hold their first
        // values.
        if (i == 3 || i == 5) continue;
        EXPECT_EQ(runTask(first.read(QStringLiteral("k%1").arg(i))).value_or(QString()), QStringLiteral("v%1").arg(i)) << i;
    }
}

// The storage may be dropped while its calls are still queued: they finish
// from what they were handed.
TEST(FileSecureStorage, ACallOutlivesItsStorage) {
    QTemporaryDir dir;
    auto storage = std::make_unique<FileSecureStorage>(QStringLiteral("a"), dir.path());
    auto write = storage->write(QStringLiteral("k"), QStringLiteral("v"));
    // The task exists but has not been awaited when its storage goes away, so the write may not
    // reach back into the object. A fresh storage on the same file then proves that the value
    // arrived.
    storage.reset();
    runTask(std::move(write));
    EXPECT_EQ(runTask(FileSecureStorage(QStringLiteral("a"), dir.path()).read(QStringLiteral("k"))).value_or(QString()), QStringLiteral("v"));
}

TEST(SystemSecureStorage, ForcedFileBackendSaysSoOnce) {
    QTemporaryDir dir;
    QStringList notices;
    auto notice = [&](const QString &line) { notices << line; };
    // Both storages report to the same list, so a second notice from either would show up in the
    // count below.
    SystemSecureStorage first(QStringLiteral("a"), dir.path(), SystemSecureStorage::Backend::File, notice);
    exerciseStorage(first);
    SystemSecureStorage second(QStringLiteral("b"), dir.path(), SystemSecureStorage::Backend::File, notice);
    runTask(second.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(second.backend(), SystemSecureStorage::Backend::File);
    EXPECT_LE(notices.size(), 1); // once per process, whichever test came first
}

// Runs this test binary again for one child test in a prepared environment.
int runChild(const QString &filter, const QStringList &wrapper, const QString &shellPrefix, QByteArray *output) {
    // The folder is deleted when this function returns, so the child has to be finished by then on
    // every path.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *sub : {"data", "config", "run"}) QDir(home.path()).mkpath(QLatin1String(sub));
    // The runtime folder must belong to its owner alone (mode 0700), as programs that put sockets
    // there may insist on it.
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    // Opens the guard at the top of the child tests; without it they skip themselves.
    env.insert(QStringLiteral("VESK_STORAGE_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's own session bus
    env.remove(QStringLiteral("DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QCoreApplication::applicationFilePath();
    const QString childArgs = QStringLiteral("--gtest_also_run_disabled_tests --gtest_filter=") + filter;
    // Runs wrapper, then sh -c with the script, then this binary's path, which sh hands to the
    // script as $0. The path so needs no quoting of its own. For the keyring test this is:
    // dbus-run-session -- sh -c '<prefix> exec "$0" <gtest flags>' <binary>. Because exec replaces
    // the shell, the exit code is the test binary's own, unless the prefix exits first.
    p.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                          shellPrefix + QStringLiteral(" exec \"$0\" ") + childArgs, self});
    if (!p.waitForFinished(90000)) {
        p.kill();
        // Waits for the killed process to end before its QProcess and home folder are destroyed.
        p.waitForFinished();
        *output = "child timed out";
        return -1;
    }
    *output = p.readAll();
    // After a crash exitCode() means nothing, so -1 stands for it. That cannot be mistaken for
    // success or for the 77 that callers treat as a skip.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Against a real Secret Service: gnome-keyring in a private D-Bus session.
TEST(SecretServiceIntegration, StoresInAPrivateGnomeKeyring) {
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed, so no private Secret Service can be started";
    QByteArray output;
    // The keyring is unlocked inside the new session, before the test binary takes the shell's
    // place. If that fails the shell leaves with 77, which the check below turns into a skip
    // instead of a failure.
    const int rc = runChild(QStringLiteral("DISABLED_SecretServiceChild.*"), {QStringLiteral("dbus-run-session"), QStringLiteral("--")},
                            QStringLiteral("printf testpass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77;"),
                            &output);
    if (rc == 77) GTEST_SKIP() << "gnome-keyring-daemon did not start in the private session: " << output.constData();
    EXPECT_EQ(rc, 0) << output.constData();
    // The exit code alone is not enough: a child that skipped its test also ends with 0. The
    // summary line shows that one test really ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}

// Without any session bus the system storage falls back to the private file.
TEST(SecretServiceIntegration, NoSessionBusFallsBackToTheFile) {
    QByteArray output;
    // env with no settings simply runs the command after it; it is there because runChild needs a
    // program to start with.
    const int rc = runChild(QStringLiteral("DISABLED_NoBusChild.*"), {QStringLiteral("env")}, QString(), &output);
    EXPECT_EQ(rc, 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}

TEST(DISABLED_SecretServiceChild, RoundTrip) {
    // A second guard beside the DISABLED_ prefix: running disabled tests by hand would otherwise
    // write to the user's own keyring.
    if (qEnvironmentVariableIsEmpty("VESK_STORAGE_CHILD")) GTEST_SKIP() << "runs only as a child process";
    ASSERT_TRUE(SecretServiceStorage::available());
    SecretServiceStorage storage(QStringLiteral("vesktest_app_config_service"));
    exerciseStorage(storage);
    runTask(storage.write(QStringLiteral("node"), QStringLiteral("v1")));
    SecretServiceStorage otherAccount(QStringLiteral("other_app_config_service"));
    EXPECT_FALSE(runTask(otherAccount.read(QStringLiteral("node"))).has_value());

    QStringList notices;
    // Uses the same account as storage above, so finding v1 shows that the automatic choice reads
    // the Secret Service entry written there.
    SystemSecureStorage automatic(QStringLiteral("vesktest_app_config_service"), QDir::tempPath(), SystemSecureStorage::Backend::Automatic,
                                  [&](const QString &line) { notices << line; });
    EXPECT_EQ(runTask(automatic.read(QStringLiteral("node"))).value_or(QString()), QStringLiteral("v1"));
    EXPECT_EQ(automatic.backend(), SystemSecureStorage::Backend::SecretService);
    EXPECT_TRUE(notices.isEmpty());
}

TEST(DISABLED_NoBusChild, FallsBack) {
    if (qEnvironmentVariableIsEmpty("VESK_STORAGE_CHILD")) GTEST_SKIP() << "runs only as a child process";
    EXPECT_FALSE(SecretServiceStorage::available());
    QTemporaryDir dir;
    QStringList notices;
    SystemSecureStorage storage(QStringLiteral("vesk_app_config_service"), dir.path(), SystemSecureStorage::Backend::Automatic,
                                [&](const QString &line) { notices << line; });
    exerciseStorage(storage);
    EXPECT_EQ(storage.backend(), SystemSecureStorage::Backend::File);
    // Exactly one can be demanded here, since this child process runs a single test and no earlier
    // one can have used up the notice. The many calls in exerciseStorage must not add to it.
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vesk_app_config_service.json"))));
}

} // namespace
