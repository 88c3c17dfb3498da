#pragma once
// The real runner against the simulated backend, helper and nodes, driven
// through the automation socket, with a stored account and node when a test asks.
#include "app/foundation/user.h"
#include "app/connection/nodeselection.h"
#include "platform/corelibrarypath.h"
#include "sim/backend/simbackend.h"
#include "sim/helper/simhelper.h"
#include "sim/nodes/simnodeset.h"
#include "support/asynctest.h"
#include "support/devconfig.h"
#include "support/veskprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vesk::test {

inline QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../home-screenshots");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// A picture counts as drawn when it shows more than a handful of colours.
inline bool pictureHasContent(const QString &path) {
    QImage image(path);
    if (image.isNull()) return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    return colours.size() > 8;
}

class HomeE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(backend.listen());
        helper = std::make_unique<sim::SimHelper>(coreLibraryPathFor(QCoreApplication::applicationDirPath()));
        helper->setLogFile(home.filePath(QStringLiteral("helper.log")));
        ASSERT_TRUE(helper->listen(home.filePath(QStringLiteral("vesk-sim-helper.sock")))) << helper->errorString().toStdString();
        preferences.insert(QStringLiteral("privacyPolicyAgreed"), QStringLiteral("true"));
        // The nodes of the backend's node list answer the probe on loopback,
        // on free ports the backend's list then names, so runs side by side never clash.
        QJsonObject list = backend.fixtureObject(QStringLiteral("nodes"));
        const auto started = sim::startFixtureNodesOnFreePorts(list.value(QStringLiteral("node")).toObject(), nodes);
        ASSERT_TRUE(started);
        list.insert(QStringLiteral("node"), *started);
        backend.setFixture(QStringLiteral("nodes"), list);
        // The shipped advertisements are the ads tests' own: other tests run
        // without them, so no launch or connect ad lies over what they press.
        if (!withAds)
            for (const char *lang : {"en", "zh_hans"}) backend.setFeed(QStringLiteral("ads"), QString::fromLatin1(lang), {});
        // Likewise the recommended sites after a connect are the sites tests' own.
        if (!withSitesOnConnect) preferences.insert(QStringLiteral("showSitesOnConnect"), QStringLiteral("false"));
    }
    QString configPath() {
        const QString path = test::writeTestDeploymentSettings(home.path(), backend.baseUrl());
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    void storeSecure(const QString &key, const QString &plain) { vesk.storeSecure(key, plain); }

    // The account a previous run left behind.
    void storeUser(const QString &token, const QString &uid) {
        User u = test::VeskProcess::accountFor(token, uid);
        u.type = QStringLiteral("vip");
        vesk.storeUser(u);
    }

    // A node of the fixture's node list: n7 (de) of the "vip" tier, or n1 (us) of "free".
    void storeNode(bool vip = true) {
        NodeSelection s;
        s.type = vip ? QStringLiteral("vip") : QStringLiteral("free");
        s.region = vip ? QStringLiteral("de") : QStringLiteral("us");
        s.selected.type = s.type;
        s.selected.id = vip ? QStringLiteral("n7") : QStringLiteral("n1");
        s.selected.name = vip ? QStringLiteral("Node 7") : QStringLiteral("Node 1");
        s.selected.host = vip ? QStringLiteral("n7.nodes.vesk.test") : QStringLiteral("n1.nodes.vesk.test");
        s.selected.ip = QStringLiteral("127.0.0.1");
        s.selected.port = nodePort(vip ? QStringLiteral("n7") : QStringLiteral("n1"));
        s.selected.region = s.region;
        storeSecure(QString::fromLatin1(kNodeSelectionKey), QString::fromUtf8(nodeSelectionToJson(s)));
    }

    // The port a node of the backend's list listens on in this test.
    QString nodePort(const QString &id) {
        return sim::fixtureNodePort(backend.fixtureObject(QStringLiteral("nodes")).value(QStringLiteral("node")).toObject(), id);
    }

    void launch(const QHash<QString, QString> &extraEnv = {}) {
        ASSERT_TRUE(vesk.writePreferences(preferences));
        QHash<QString, QString> env = environment;
        env.insert(extraEnv);
        ASSERT_TRUE(vesk.launch(configPath(), env));
        ASSERT_TRUE(test::waitUntil([&] { return homeState().value("present").toBool(); }, std::chrono::seconds(40)));
    }

    // A signed-in user with a node stored, launched with its output kept and
    // connected by a press of the connect button.
    void launchConnected() {
        storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
        storeNode();
        vesk.captureOutput = true;
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
        ASSERT_TRUE(click("connectButton"));
        ASSERT_TRUE(waitStatus("connected"));
    }

    // An English text of the client's own tables.
    static QString text(const char *key) {
        static const QJsonObject table = [] {
            QFile f(qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/lib/l10n/en.json"));
            return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
        }();
        return table.value(QLatin1String(key)).toString();
    }

    QJsonObject send(const QJsonObject &request) { return vesk.send(request); }
    QJsonValue value(const QJsonObject &request) { return vesk.value(request); }
    QJsonObject homeState() { return value({{"cmd", "home"}}).toObject(); }
    QString status() { return homeState().value("statusKey").toString(); }
    bool waitStatus(const QString &key, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return test::waitUntil([&] { return status() == key; }, bound);
    }
    // Presses connect until the press is seen (the window may still be settling
    // right after start-up), at most a few times and never during a request.
    bool pressConnectUntilLogged() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (homeState().value("requestBusy").toBool()) return true;
            if (!click("connectButton")) return false;
            if (test::waitUntil([&] { return !analyticsEvents("connection_click").isEmpty(); }, std::chrono::seconds(3))) return true;
        }
        return false;
    }
    bool click(const QString &name) { return send({{"cmd", "click"}, {"objectName", name}}).value("ok").toBool(); }
    QJsonArray dialogs() { return value({{"cmd", "dialogs"}}).toArray(); }
    // The dialog on top, its first message, and a wait for a title on top.
    QJsonObject topDialog() {
        const QJsonArray open = dialogs();
        return open.isEmpty() ? QJsonObject() : open.last().toObject();
    }
    QString dialogMessage() {
        const QJsonArray messages = topDialog().value("messages").toArray();
        return messages.isEmpty() ? QString() : messages.first().toString();
    }
    bool waitForDialog(const QString &title, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return test::waitUntil([&] { return topDialog().value("title").toString() == title; }, bound);
    }
    QString statusTextKey() {
        return value({{"cmd", "property"}, {"objectName", "statusText"}, {"name", "key"}}).toString();
    }
    QString shoot(const QString &state) {
        const QString path = screenshotDir() + QStringLiteral("/home-%1.png").arg(state);
        QFile::remove(path);
        const QJsonObject answer = send({{"cmd", "grab"}, {"path", path}});
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
        EXPECT_TRUE(pictureHasContent(path)) << path.toStdString();
        return path;
    }

    // The helper operations after the first one of a kind.
    QStringList helperOpsFrom(const QString &first) {
        QStringList out;
        bool on = false;
        for (const QString &op : helper->ops()) {
            on = on || op == first;
            if (on) out << op;
        }
        return out;
    }

    QList<QJsonObject> analyticsEvents(const QString &name) {
        QList<QJsonObject> out;
        QFile f(home.filePath(QStringLiteral("analytics.jsonl")));
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event").toString() == name) out << o;
        }
        return out;
    }
    bool hasEvent(const QString &name, const QString &type) {
        for (const QJsonObject &o : analyticsEvents(name))
            if (o.value("params").toObject().value("type").toString() == type) return true;
        return false;
    }

    QTemporaryDir home;
    sim::SimBackend backend;
    std::unique_ptr<sim::SimHelper> helper;
    std::vector<std::unique_ptr<sim::SimNode>> nodes;
    QHash<QString, QString> preferences;
    bool withAds = false; // the simulated backend serves its shipped ads feeds
    bool withSitesOnConnect = false; // the sites dialog may open after a connect
    QHash<QString, QString> environment; // added to the client's own
    test::VeskProcess vesk{home.path()};
};

} // namespace vesk::test
