/*
 * Loads settings files with one fault each and checks the text that problem() gives for them. The
 * files are written to a temporary directory, so the expected path is known exactly. At the end a
 * complete file, named by the environment, must load without a problem.
 */
#include "app/foundation/deploymentsettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A missing or faulty settings file is said in one line that names the file
// and the key, and never any value.
TEST(DeploymentSettings, ProblemsNameFileAndKeyButNoValue) {
    QTemporaryDir dir;
    // Written into the file with the short key and then searched for in the message, so a message
    // that quoted the refused value would fail.
    const QString secretKey = QStringLiteral("c2rhuvSdc7F7XJ8veX2iRd1fqBYjrh==");
    const struct {
        const char *name;
        QByteArray content; // empty: no file
        QString expectedKey;
    } cases[] = {
        {"no file", QByteArray(), QStringLiteral("is missing")},
        {"no app key", "[deployment]\nsign_table = \"~QWERTYUIOP\"\n", QStringLiteral("missing key app_key")},
        {"short app key", "[deployment]\napp_key = \"" + secretKey.toLatin1() + "\"\nsign_table = \"~QWERTYUIOP\"\n",
         QStringLiteral("app_key is not the Base64 text of 32 bytes")},
        {"short sign table", "[deployment]\napp_key = \"jPy0UlUld8jwQRhoRZF0uKhL48WcwkNFlLn86s8YgH6=\"\nsign_table = \"~QW\"\n",
         QStringLiteral("sign_table does not hold 11 characters")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own path, such as no_app_key.conf, so no case reads a file left by
        // another and the "no file" path really is absent.
        const QString path = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".conf"));
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const DeploymentSettings settings = DeploymentSettings::load(path);
        const QString problem = settings.problem();
        EXPECT_TRUE(problem.contains(path)) << qPrintable(problem);
        EXPECT_TRUE(problem.contains(c.expectedKey)) << qPrintable(problem);
        EXPECT_FALSE(problem.contains(secretKey));
        EXPECT_FALSE(problem.contains(QLatin1String("~QW")));
        // A refused or missing app key must read as empty. The sign table case is exempt, since
        // its app key may have loaded.
        EXPECT_TRUE(settings.appKey().isEmpty() || c.expectedKey.contains(QLatin1String("sign_table")));
    }
    // Needs VESK_CONFIG to name a complete settings file; the test fails in an environment without
    // one.
    const DeploymentSettings development = DeploymentSettings::load(qEnvironmentVariable("VESK_CONFIG"));
    EXPECT_TRUE(development.problem().isEmpty());
    EXPECT_EQ(development.appKey().size(), 32);
}

} // namespace
