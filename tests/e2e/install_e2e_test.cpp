#include "linkroutes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

using namespace vesk::test;

namespace {
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// `cmake --install` of this build into a prefix; the output on failure.
QString installInto(const QString &prefix) {
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VESK_CMAKE_COMMAND), {"--install", QStringLiteral(VESK_BUILD_DIR), "--prefix", prefix});
    if (!install.waitForFinished(120000)) return QStringLiteral("cmake --install did not finish");
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) return QString::fromUtf8(install.readAll());
    return {};
}

// The libraries the running process mapped from a folder.
QStringList librariesFrom(qint64 pid, const QString &folder) {
    QStringList found;
    for (const QString &line : readAll(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString file = line.mid(slash);
        if (file.startsWith(folder) && file.contains(".so") && !found.contains(file)) found << file;
    }
    return found;
}
} // namespace

// Installed under a prefix, the client runs from there as a desktop
// application: its entry handles vesk: links, a link in argv opens its screen,
// and a second launch hands its link to the running client and exits 0.
TEST(InstallE2e, InstalledClientFollowsLinksFromArgvAndFromASecondLaunch) {
    QTemporaryDir prefixDir;
    ASSERT_TRUE(prefixDir.isValid());
    const QString prefix = prefixDir.path();
    const QString failure = installInto(prefix);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QString binary = prefix + "/bin/vesk";
    EXPECT_TRUE(QFileInfo(binary).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(prefix + "/lib/libvesk-app.so"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/icons/hicolor/64x64/apps/vesk.png"));
    const QString entry = readAll(prefix + "/share/applications/vesk.desktop");
    EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/vesk;\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"%1\" %u\n").arg(binary))) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=vesk\n"));

    E2eClient app;
    agreeBefore(app);
    ASSERT_TRUE(app.start(binary, {"vesk://open/store?type=vip"}));
    ASSERT_TRUE(app.connect()) << app.output().toStdString();
    ASSERT_TRUE(reachRoute(app, "store")) << app.output().toStdString();
    EXPECT_EQ(app.call("route").toObject().value("stack").toArray(), (QJsonArray{"home", "store"}));
    // The launching link's query reaches the page: the vip tab is open.
    EXPECT_TRUE(app.pollUntil("store", [](const QJsonValue &v) { return v.toObject().value("tab").toInt() == 1; },
                              std::chrono::seconds(15)))
        << QJsonDocument(app.call("store").toObject()).toJson().toStdString();
    // The installed client runs on the installed libraries, not the build's.
    const QStringList own = librariesFrom(app.process().processId(), prefix + "/lib/");
    EXPECT_TRUE(own.contains(prefix + "/lib/libvesk-app.so")) << own.join(' ').toStdString();
    EXPECT_TRUE(librariesFrom(app.process().processId(), QStringLiteral(VESK_BUILD_DIR)).isEmpty());

    // A second launch, as the desktop starts the handler for a link: it
    // reaches the running client through the single-instance socket. The link
    // is outside input: its placeholders stay as written.
    QProcess second;
    second.setProcessEnvironment(app.process().processEnvironment());
    second.start(binary, {"vesk://open/faq?title=%7B%7Btoken%7D%7D"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(app.pollUntil("route", [](const QJsonValue &v) { return routeName(v) == "faq"; }, std::chrono::seconds(15)));
    EXPECT_EQ(app.call("route").toObject().value("args").toObject().value("title").toString(), "{{token}}");

    app.quit();
}
