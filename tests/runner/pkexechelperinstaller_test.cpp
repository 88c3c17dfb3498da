/*
 * Runs the helper installer against shell scripts that play pkexec, and checks the error reported
 * for each way an installation can end. It also checks which programs the installer accepts as
 * trusted and how it tells that the helper is present. The scripts are written to a temporary
 * directory and only return an exit status, so nothing is really installed. Each installation is
 * started by a wrapper that waits for the asynchronous answer.
 */
#include "runner/pkexechelperinstaller.h"

#include "support/asynctest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vesk;
using vesk::test::waitUntil;

namespace {
// A stand-in for pkexec that exits with a fixed status.
QString fakePkexec(const QTemporaryDir &dir, int status, bool othersMayWrite = false) {
    // Status and mode are both part of the name, because one test keeps several scripts in one
    // directory: status 0 gives "pkexec-0" normally and "pkexec-0-open" when others may write.
    const QString path = dir.filePath(QStringLiteral("pkexec-%1%2").arg(status).arg(othersMayWrite ? "-open" : ""));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(status).toUtf8());
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before it is used. The execute bit is set next, since a newly created file does not have it.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                     (othersMayWrite ? QFile::WriteOther | QFile::ReadOther | QFile::ExeOther : QFile::Permissions()));
    return path;
}

// An empty result means success, so it cannot also mean "not answered yet"; the separate flag
// tells the two apart.
std::optional<XPCError> runInstall(PkexecHelperInstaller &installer) {
    bool done = false;
    std::optional<XPCError> result;
    installer.install([&](std::optional<XPCError> e) {
        result = e;
        done = true;
    });
    EXPECT_FALSE(done); // answered from the event loop, never inside the call
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
}

// A root-owned program every system has.
const QString kRootOwned = QStringLiteral("/bin/true");
} // namespace

TEST(PkexecHelperInstaller, MapsOutcomesToInstallationTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(PkexecHelperInstaller::isTrustedProgram(kRootOwned));
    // Changeable by others: untrusted whoever owns it (the tests may run as root).
    const QString userOwned = fakePkexec(dir, 0, true);
    // Statuses 126 and 127 from pkexec share one text, while another status such as 3 is quoted in
    // the message. A missing pkexec and a missing installer also share a text, distinct from the
    // one for an installer that others can change.
    struct Case {
        const char *name;
        QString pkexec;
        QString installerProgram;
        std::optional<QString> description; // none = success
    } cases[] = {
        {"installed", fakePkexec(dir, 0), kRootOwned, std::nullopt},
        {"dialog dismissed", fakePkexec(dir, 126), kRootOwned,
         "Helper installation error. Unable to get a valid loading authorization reference to load Helper daemon"},
        {"not authorised", fakePkexec(dir, 127), kRootOwned,
         "Helper installation error. Unable to get a valid loading authorization reference to load Helper daemon"},
        {"installer failed", fakePkexec(dir, 3), kRootOwned,
         "Helper installation error. Error while installing the Helper: the installer exited with status 3"},
        {"pkexec not found", dir.filePath("no-pkexec"), kRootOwned,
         "Helper installation error. Unable to get a valid empty authorization reference to load Helper daemon"},
        {"installer not found", fakePkexec(dir, 0), dir.filePath("no-installer"),
         "Helper installation error. Unable to get a valid empty authorization reference to load Helper daemon"},
        {"installer not root-owned", fakePkexec(dir, 0), userOwned,
         "Helper installation error. Error while installing the Helper: the installer program is not protected as a root-owned file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PkexecHelperInstaller installer(dir.filePath("helper"), c.installerProgram, c.pkexec);
        const auto result = runInstall(installer);
        // This must stop the test on a mismatch: the description is dereferenced below whenever
        // there is an error, and a success row has none.
        ASSERT_EQ(result.has_value(), c.description.has_value());
        if (result) {
            EXPECT_EQ(result->kind(), XPCError::Kind::helperInstallation);
            EXPECT_EQ(result->errorDescription(), *c.description);
        }
    }
}

TEST(PkexecHelperInstaller, TrustsOnlyAbsoluteRootOwnedPrograms) {
    QTemporaryDir dir;
    EXPECT_TRUE(PkexecHelperInstaller::isTrustedProgram(kRootOwned));
    // The bare name is refused although /bin/true passes, so no search of PATH makes a program
    // acceptable.
    EXPECT_FALSE(PkexecHelperInstaller::isTrustedProgram(QStringLiteral("true")));
    EXPECT_FALSE(PkexecHelperInstaller::isTrustedProgram(fakePkexec(dir, 0, true)));
    EXPECT_FALSE(PkexecHelperInstaller::isTrustedProgram(QStringLiteral("/bin"))); // not a file
    EXPECT_FALSE(PkexecHelperInstaller::isTrustedProgram(dir.filePath("missing")));
}

TEST(PkexecHelperInstaller, PresenceFollowsTheHelperFile) {
    QTemporaryDir dir;
    // The pkexec path does not exist here, which shows that asking for presence does not depend on
    // it.
    PkexecHelperInstaller installer(dir.filePath("helper"), kRootOwned, QStringLiteral("/nonexistent"));
    EXPECT_FALSE(installer.helperPresent());
    QFile f(dir.filePath("helper"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same installer object changes its answer once the file appears, so presence must be
    // looked up at each question and not remembered. An empty file is enough.
    EXPECT_TRUE(installer.helperPresent());
}
