#include "linkroutes.h"
#include "sim/backend/simbackend.h"
#include "support/devconfig.h"
#include "support/asynctest.h"
#include "support/veskprocess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace vesk;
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

// The command the installed user service runs, as its unit writes it.
QStringList backgroundServiceCommand(const QString &prefix) {
    const QString service = readAll(prefix + "/share/systemd/user/vesk-background.service");
    QString execStart;
    for (const QString &line : service.split('\n'))
        if (line.startsWith("ExecStart=")) execStart = line.mid(int(qstrlen("ExecStart=")));
    return QProcess::splitCommand(execStart);
}

// What the user service gives the run: no display, no session bus, and the
// client's stores under `home`.
QProcessEnvironment backgroundEnvironment(const QString &home, const QString &config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QUICK_BACKEND"}) env.remove(name);
    env.insert("VESK_CONFIG", config);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("VESK_INSTANCE_SOCKET", home + "/instance");
    env.insert("VESK_ANALYTICS_LOG", home + "/analytics.jsonl");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-session-bus");
    return env;
}

// A home for a background run whose only saved host is `host`, and the
// service's environment over it.
QProcessEnvironment homeSavingOnly(const QString &home, const QString &host) {
    VeskProcess client(home);
    EXPECT_TRUE(client.writePreferences({{"privacyPolicyAgreed", "true"}}));
    client.storeSecure("hostList", QStringLiteral("[\"%1\"]").arg(host));
    const QString config = writeTestDeploymentSettings(home, host);
    EXPECT_FALSE(config.isEmpty());
    return backgroundEnvironment(home, config);
}

// Runs the service's command to its end; its exit code and what it wrote.
std::pair<int, QByteArray> runBackgroundService(const QStringList &command, const QProcessEnvironment &env) {
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(command[0], command.mid(1));
    // The event loop runs meanwhile: the backends live in this process.
    const bool ended = waitUntil([&] { return run.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    const QByteArray output = run.readAll();
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    return {run.exitCode(), output};
}

// The configuration requests a backend received.
QStringList configRequests(const sim::SimBackend &backend) {
    QStringList out;
    for (const auto &r : backend.requests())
        if (r.target.contains("cmd=const")) out << r.target;
    return out;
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

// The installed user service runs the background refresh without a window:
// its command, run as written with no display, loads the stored account and
// host lists, asks the pinned host first (the stored user is an
// administrator) before the saved one, records the run and exits 0. Beside a
// running window it does the same and leaves the window alone.
TEST(InstallE2e, InstalledBackgroundServiceRefreshesHeadlessAndExits) {
    QTemporaryDir prefixDir;
    ASSERT_TRUE(prefixDir.isValid());
    const QString prefix = prefixDir.path();
    const QString failure = installInto(prefix);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QString timer = readAll(prefix + "/share/systemd/user/vesk-background.timer");
    EXPECT_TRUE(timer.contains("\n[Timer]\n")) << timer.toStdString();
    EXPECT_TRUE(timer.contains("\nOnUnitActiveSec=30min\n"));
    EXPECT_TRUE(timer.contains("\nWantedBy=timers.target\n"));
    const QStringList command = backgroundServiceCommand(prefix);
    ASSERT_EQ(command.size(), 2) << readAll(prefix + "/share/systemd/user/vesk-background.service").toStdString();
    EXPECT_EQ(command[0], prefix + "/bin/vesk");

    // The pinned host answers, the saved one too: only the first is asked.
    sim::SimBackend pinned, saved;
    ASSERT_TRUE(pinned.listen());
    ASSERT_TRUE(saved.listen());
    QTemporaryDir homeDir;
    ASSERT_TRUE(homeDir.isValid());
    const QString home = homeDir.path();
    VeskProcess window(home);
    ASSERT_TRUE(window.writePreferences({{"privacyPolicyAgreed", "true"}, {"host", pinned.baseUrl()}}));
    User admin = VeskProcess::accountFor("tok-admin", "901");
    admin.roles.insert("admin");
    window.storeUser(admin);
    window.storeSecure("hostList", QStringLiteral("[\"%1\"]").arg(saved.baseUrl()));
    const QString config = writeTestDeploymentSettings(home, saved.baseUrl());
    ASSERT_FALSE(config.isEmpty());

    const QProcessEnvironment env = backgroundEnvironment(home, config);
    auto runService = [&] { return runBackgroundService(command, env); };
    auto runsRecorded = [&] {
        QStringList types;
        for (const QByteArray &line : readAll(home + "/analytics.jsonl").toUtf8().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event").toString() == "scheduled_process_run") types << o.value("params").toObject().value("type").toString();
        }
        return types;
    };

    const auto [code, output] = runService();
    EXPECT_EQ(code, 0) << output.toStdString();
    const QStringList asked = configRequests(pinned);
    ASSERT_EQ(asked.size(), 1) << "saved host asked: " << configRequests(saved).join(' ').toStdString() << "\nanalytics: "
                               << readAll(home + "/analytics.jsonl").toStdString() << "\noutput: " << output.toStdString();
    EXPECT_TRUE(asked[0].contains("&state=bh")) << asked[0].toStdString();
    EXPECT_TRUE(configRequests(saved).isEmpty());
    EXPECT_EQ(runsRecorded(), QStringList{"background - headless"});
    EXPECT_TRUE(readAll(home + "/config/vesk/vesk.conf").contains("backgroundLastRun="));

    // Beside a running window: the run neither reaches nor replaces it.
    ASSERT_TRUE(window.launch(config));
    const auto [besideCode, besideOutput] = runService();
    EXPECT_EQ(besideCode, 0) << besideOutput.toStdString();
    EXPECT_EQ(runsRecorded().size(), 2);
    EXPECT_TRUE(window.send({{"cmd", "route"}}).contains("value")); // the window still answers
    EXPECT_EQ(window.process().state(), QProcess::Running);
    window.quit();
}

// The installed run trusts what the window trusts: a backend whose
// certificate chains to the development root the settings name is reached
// over https, and the run exits 0. With every host down the run has kept a
// configuration no host confirmed: it exits non-zero and says why, so the
// user service shows the failure.
TEST(InstallE2e, InstalledBackgroundRunReachesAHostUnderTheDevelopmentRootAndFailsWithNone) {
    QTemporaryDir prefixDir;
    ASSERT_TRUE(prefixDir.isValid());
    const QString failure = installInto(prefixDir.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QStringList command = backgroundServiceCommand(prefixDir.path());
    ASSERT_EQ(command.size(), 2);

    {
        sim::SimBackend secure;
        secure.setTls(true);
        ASSERT_TRUE(secure.listen());
        ASSERT_TRUE(secure.baseUrl().startsWith("https://"));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const auto [code, output] = runBackgroundService(command, homeSavingOnly(home.path(), secure.baseUrl()));
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_EQ(configRequests(secure).size(), 1) << output.toStdString();
    }

    QString down;
    {
        sim::SimBackend gone;
        ASSERT_TRUE(gone.listen());
        down = gone.baseUrl();
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto [code, output] = runBackgroundService(command, homeSavingOnly(home.path(), down));
    EXPECT_NE(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("no host answered the configuration request")) << output.toStdString();
}
