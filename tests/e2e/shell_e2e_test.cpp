#include "support/e2eclient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QSet>

using namespace vesk::test;

namespace {
bool windowVisible(const QJsonValue &v) { return v.toObject().value("visible").toBool(); }

// The label of the tray entry that quits, whatever language the menu is in yet.
QString quitLabel(E2eClient &app) {
    const QJsonArray items = app.call("tray").toArray();
    return items.isEmpty() ? QString() : items.last().toObject().value("label").toString();
}

QStringList stepLines(const QByteArray &output) {
    QStringList steps;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        for (const char *step : {"Service set up", "App context init", "Tunnel Init", "Window set up"})
            if (text.endsWith(QLatin1String(step))) steps << QString::fromLatin1(step);
    }
    return steps;
}

QList<QJsonObject> analyticsEvents(const QString &path, const QString &name) {
    QList<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == name) out << o;
    }
    return out;
}
} // namespace

// The whole process: start-up steps in order, a fixed non-blank 420x720
// window, and the tray's quit as the way out with exit code 0.
TEST(ShellE2e, StartsShowsTheFixedWindowAndQuitsFromTheTray) {
    E2eClient app;
    ASSERT_TRUE(app.start(E2eClient::vesk()));
    ASSERT_TRUE(app.connect()) << app.output().toStdString();
    ASSERT_TRUE(app.pollUntil("window", windowVisible));

    const QJsonObject window = app.call("window").toObject();
    EXPECT_EQ(window.value("width").toInt(), 420);
    EXPECT_EQ(window.value("height").toInt(), 720);
    EXPECT_EQ(window.value("minWidth").toInt(), 420);
    EXPECT_EQ(window.value("maxWidth").toInt(), 420);
    EXPECT_EQ(window.value("minHeight").toInt(), 720);
    EXPECT_EQ(window.value("maxHeight").toInt(), 720);
    EXPECT_FALSE(window.value("title").toString().isEmpty());

    const QString shot = app.home() + "/window.png";
    app.call("grab", {{"path", shot}});
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(420, 720));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2) << "the window picture is blank";

    EXPECT_EQ(stepLines(app.output()), (QStringList{"Service set up", "App context init", "Tunnel Init", "Window set up"}));

    const QString quit = quitLabel(app);
    ASSERT_FALSE(quit.isEmpty());
    app.request("trayClick", {{"label", quit}}, std::chrono::seconds(2)); // the answer may not outrun the exit
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(15)), std::optional<int>(0));
}

// A second launch hands "reopen" and its link to the first and exits 0; the
// hidden window comes back.
TEST(ShellE2e, SecondLaunchReopensTheRunningInstance) {
    E2eClient app;
    ASSERT_TRUE(app.start(E2eClient::vesk()));
    ASSERT_TRUE(app.connect()) << app.output().toStdString();
    ASSERT_TRUE(app.pollUntil("window", windowVisible));

    // Before and after the translations load, the hide entry is the first enabled one.
    QString hide;
    for (const QJsonValue &item : app.call("tray").toArray()) {
        if (item.toObject().value("enabled").toBool()) {
            hide = item.toObject().value("label").toString();
            if (hide != "Show Window") break;
        }
    }
    app.call("trayClick", {{"label", hide}});
    ASSERT_TRUE(app.pollUntil("window", [](const QJsonValue &v) { return !windowVisible(v); }));

    QProcess second;
    second.setProcessEnvironment(app.process().processEnvironment());
    second.start(E2eClient::vesk(), {"vesk://app/open/faq"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(app.pollUntil("window", windowVisible)) << "reopen must show the window again";

    app.quit();
}

// A start-up that fails before the window block reports "error_app_init",
// does not run the application's views, and still leaves a way to quit.
TEST(ShellE2e, FailedStartupReportsAndLeavesAWayOut) {
    E2eClient app;
    const QString analytics = app.home() + "/analytics.jsonl";
    QProcessEnvironment env;
    env.insert("VESK_TEST_FAIL_STARTUP", "app_context");
    env.insert("VESK_ANALYTICS_LOG", analytics);
    ASSERT_TRUE(app.start(E2eClient::vesk(), {}, env));
    ASSERT_TRUE(app.connect()) << app.output().toStdString();
    ASSERT_TRUE(app.pollUntil("find", [](const QJsonValue &v) { return v.toObject().value("visible").toBool(); },
                              std::chrono::seconds(10), {{"objectName", "startupFailureQuit"}}));

    const auto events = analyticsEvents(analytics, "error_app_init");
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events.first().value("params").toObject().value("reason").toString().contains("simulated identity failure"));
    EXPECT_FALSE(stepLines(app.output()).contains("Window set up"));

    app.request("click", {{"objectName", "startupFailureQuit"}}, std::chrono::seconds(2));
    EXPECT_EQ(app.waitForExit(std::chrono::seconds(15)), std::optional<int>(0));
}
