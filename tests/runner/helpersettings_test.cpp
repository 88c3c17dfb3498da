/*
 * Checks how the helper's socket, program, installer and peer settings come out of a configuration
 * file. One test writes small files to a temporary directory, loads each and compares all four
 * fields, covering absolute values, bare names and fallbacks. The other loads the configuration
 * the environment selects and expects a simulated helper that exists on disk.
 */
#include "runner/helpersettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vesk;

namespace {
// The file object closes and flushes as it goes out of scope, so the text is complete before the
// path is used. Each call overwrites the same vesk.conf.
QString writeConfig(const QTemporaryDir &dir, const QByteArray &text) {
    const QString path = dir.filePath("vesk.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}
} // namespace

TEST(HelperSettings, ReadsPathsAndResolvesBareNames) {
    QTemporaryDir dir;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString bin = QCoreApplication::applicationDirPath();
    // A bare "h.sock" lands in the runtime directory and a bare "vesk-sim-helper" beside the test
    // program. The last row shows that "yes" does not switch the user peer on.
    struct Case {
        const char *name;
        QByteArray text;
        QString socket, helper, installerProgram;
        bool allowUserPeer;
    } cases[] = {
        {"absolute values",
         "[deployment]\nhelper_socket=/run/x/h.sock\nhelper_path=/opt/h\nhelper_installer=/opt/install\n", "/run/x/h.sock",
         "/opt/h", "/opt/install", false},
        {"bare names and development peer",
         "[deployment]\nhelper_socket=\"h.sock\"\nhelper_path=\"vesk-sim-helper\"\n[development]\nhelper_allow_user_peer=\"true\"\n",
         runtime + "/h.sock", bin + "/vesk-sim-helper", "/usr/libexec/vesk/vesk-helper-install", true},
        {"defaults", "[deployment]\napp_key=x\n[development]\nhelper_allow_user_peer=yes\n",
         "/run/vesk/com.lumoviq.app.helper.sock", "/usr/libexec/vesk/com.lumoviq.app.helper",
         "/usr/libexec/vesk/vesk-helper-install", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HelperSettings s = HelperSettings::loadFrom(writeConfig(dir, c.text));
        EXPECT_EQ(s.socketPath, c.socket);
        EXPECT_EQ(s.helperPath, c.helper);
        EXPECT_EQ(s.installerPath, c.installerProgram);
        EXPECT_EQ(s.allowUserPeer, c.allowUserPeer);
    }
}

TEST(HelperSettings, DevelopmentFileAcceptsTheSimulatedHelper) {
    const HelperSettings s = HelperSettings::load(); // $VESK_CONFIG: the development file
    EXPECT_TRUE(s.allowUserPeer);
    EXPECT_TRUE(s.socketPath.endsWith("/vesk-sim-helper.sock"));
    EXPECT_TRUE(QFile::exists(s.helperPath)) << qPrintable(s.helperPath);
}
