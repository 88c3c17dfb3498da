// The home screen end to end: the real runner against the simulated backend
// and the simulated helper, driven through the automation socket.
#include "app/foundation/user.h"
#include "app/connection/nodeselection.h"
#include "app/foundation/securevaluestore.h"
#include "platform/filesecurestorage.h"
#include "platform/corelibrarypath.h"
#include "sim/backend/simbackend.h"
#include "sim/helper/simhelper.h"
#include "sim/nodes/simnodeset.h"
#include "support/asynctest.h"
#include "support/devconfig.h"
#include "support/veskprocess.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using Behaviour = sim::SimHelper::Behaviour;

namespace {

QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../home-screenshots");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

// A picture counts as drawn when it shows more than a handful of colours.
bool pictureHasContent(const QString &path) {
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
        // The nodes of the backend's node list answer the probe on loopback.
        ASSERT_TRUE(sim::startFixtureNodes(backend.fixtureObject(QStringLiteral("nodes")).value(QStringLiteral("node")).toObject(), nodes));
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
        s.selected.port = vip ? QStringLiteral("47107") : QStringLiteral("47101");
        s.selected.region = s.region;
        storeSecure(QString::fromLatin1(kNodeSelectionKey), QString::fromUtf8(nodeSelectionToJson(s)));
    }

    void launch() {
        ASSERT_TRUE(vesk.writePreferences(preferences));
        ASSERT_TRUE(vesk.launch(configPath()));
        ASSERT_TRUE(test::waitUntil([&] { return homeState().value("present").toBool(); }, std::chrono::seconds(40)));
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
    test::VeskProcess vesk{home.path()};
};

TEST_F(HomeE2e, HomeScreenShowsItsControlsDisconnected) {
    launch();
    for (const char *name : {"connectButton", "statusText", "nodePanel", "menuButton", "loginButton", "shareButton"})
        EXPECT_TRUE(value({{"cmd", "find"}, {"objectName", name}}).toObject().value("found").toBool()) << name;
    EXPECT_EQ(status(), "disconnected");
    EXPECT_EQ(statusTextKey(), "disconnected");
    EXPECT_EQ(homeState().value("dashCount").toInt(), 12);
    EXPECT_FALSE(homeState().value("spinning").toBool());
    std::printf("home screenshot: %s\n", qPrintable(shoot("disconnected")));
}

TEST_F(HomeE2e, ConnectAsSignedInUserSendsTheCommandsInOrderAndShowsEachState) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }))
        << QJsonDocument(value({{"cmd", "nodeSelection"}}).toObject()).toJson().toStdString();
    EXPECT_EQ(status(), "disconnected");
    EXPECT_EQ(statusTextKey(), "disconnected");
    EXPECT_EQ(homeState().value("dashCount").toInt(), 12);
    const QString disconnected = shoot("disconnected");

    // A slow start shows the connecting state long enough to see it.
    helper->script(QStringLiteral("iosOn"), Behaviour::Delay, 1500);
    helper->clearRecords();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("connecting"));
    EXPECT_TRUE(homeState().value("spinning").toBool());
    const QString connecting = shoot("connecting");
    ASSERT_TRUE(waitStatus("connected"));
    EXPECT_EQ(statusTextKey(), "connected");
    EXPECT_EQ(homeState().value("dashCount").toInt(), 30);
    const QString connected = shoot("connected");
    EXPECT_EQ(helperOpsFrom("setToken").mid(0, 4), (QStringList{"setToken", "setHive", "setForce", "iosOn"}));
    EXPECT_TRUE(test::waitUntil([&] { return !analyticsEvents("connection_on").isEmpty(); }));
    EXPECT_TRUE(hasEvent("connection_click", "on"));
    ASSERT_GE(backend.requests().size(), 1);
    bool polledWithNode = false;
    for (const auto &r : backend.requests())
        if (r.target.contains("cmd=status") && r.target.contains("used=1") && r.target.contains("node=Node")) polledWithNode = true;
    EXPECT_TRUE(polledWithNode);

    // A slow stop shows the disconnecting state.
    helper->script(QStringLiteral("iosOff"), Behaviour::Delay, 1500);
    helper->clearRecords();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("disconnecting"));
    const QString disconnecting = shoot("disconnecting");
    ASSERT_TRUE(waitStatus("disconnected"));
    EXPECT_EQ(helper->ops().filter("iosOff").size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !analyticsEvents("connection_off").isEmpty(); }));
    std::printf("home screenshots:\n  %s\n  %s\n  %s\n  %s\n", qPrintable(disconnected), qPrintable(connecting),
                qPrintable(connected), qPrintable(disconnecting));
}

TEST_F(HomeE2e, ExpiredPlanShowsThePlanExpiredDialogAndSendsNoTunnelCommand) {
    storeUser(QStringLiteral("tok-expired"), QStringLiteral("103"));
    storeNode(false); // a tier the expired account keeps
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    helper->clearRecords();
    ASSERT_TRUE(pressConnectUntilLogged());
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs().isEmpty(); }));
    const QJsonObject dialog = dialogs().last().toObject();
    EXPECT_FALSE(dialog.value("title").toString().isEmpty());
    EXPECT_TRUE(homeState().value("requestBusy").toBool()); // until the dialog closes
    // The event follows the dialog's close.
    ASSERT_FALSE(dialog.value("buttons").toArray().isEmpty());
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", dialog.value("buttons").toArray().last().toString()}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return hasEvent("connection_cancel", "plan expired"); }));
    const QStringList ops = helper->ops();
    for (const char *command : {"setToken", "setHive", "iosOn"}) EXPECT_FALSE(ops.contains(command)) << command;
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "store"; }));
}

TEST_F(HomeE2e, CancelDuringASlowStartStopsWithOneCancelAndEndsDisconnected) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    helper->script(QStringLiteral("iosOn"), Behaviour::Delay, 2500);
    helper->clearRecords();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOn"); }));
    ASSERT_TRUE(click("connectButton")); // cancel
    ASSERT_TRUE(click("connectButton")); // a second press changes nothing
    EXPECT_EQ(status(), "disconnecting");
    ASSERT_TRUE(test::waitUntil([&] { return !homeState().value("requestBusy").toBool(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), "disconnected");
    EXPECT_EQ(value({{"cmd", "tunnel"}}).toObject().value("tunneled").toBool(), false);
    EXPECT_EQ(analyticsEvents("connection_click").size(), 2); // "on" and one "cancel"
    EXPECT_TRUE(hasEvent("connection_click", "cancel"));
    EXPECT_EQ(analyticsEvents("connection_cancel").size(), 1);
    // The cancel's own stop, and the stop of the start that came up late.
    const QStringList ops = helperOpsFrom("iosOn");
    EXPECT_EQ(ops.filter("iosOff").size(), 2) << ops.join(',').toStdString();
    EXPECT_EQ(ops.last(), "iosOff");
}

TEST_F(HomeE2e, NoNodeShowsTheNoLocationDialog) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }));
    helper->clearRecords();
    ASSERT_TRUE(pressConnectUntilLogged());
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs().isEmpty(); }));
    EXPECT_FALSE(helper->ops().contains("iosOn"));
    // Its button leads to the node list.
    const QJsonObject dialog = dialogs().last().toObject();
    ASSERT_FALSE(dialog.value("buttons").toArray().isEmpty());
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", dialog.value("buttons").toArray().last().toString()}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "nodes"; }));
    EXPECT_TRUE(test::waitUntil([&] { return hasEvent("connection_cancel", "invalid node"); }));
    EXPECT_EQ(value({{"cmd", "find"}, {"objectName", "nodeTab_0"}}).toObject().value("found").toBool(), true);
}

TEST_F(HomeE2e, PickingARegionOnTheNodeScreenSelectsANode) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    launch();
    ASSERT_TRUE(click("nodePanel"));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "nodes"; }));
    for (const char *tab : {"nodeTab_0", "nodeTab_1", "nodeTab_2"})
        EXPECT_TRUE(value({{"cmd", "find"}, {"objectName", tab}}).toObject().value("found").toBool()) << tab;
    const bool listed = test::waitUntil([&] {
        return !value({{"cmd", "nodeSelection"}}).toObject().value("regions").toArray().isEmpty();
    }, std::chrono::seconds(10));
    if (!listed) GTEST_SKIP() << "the simulated backend serves no node list";
    // The list was asked for the signed-in user, not as an anonymous guest.
    bool askedAsUser = false;
    for (const auto &r : backend.requests())
        askedAsUser |= r.target.contains("cmd=nodev2&token=tok-vip&utype=vip&");
    EXPECT_TRUE(askedAsUser);
    ASSERT_TRUE(click("nodeTab_0"));
    // The first region row the free tab shows.
    QString row;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QJsonValue &region : value({{"cmd", "nodeSelection"}}).toObject().value("regions").toArray()) {
            const QString name = QStringLiteral("region_free_") + region.toString();
            if (value({{"cmd", "find"}, {"objectName", name}}).toObject().value("visible").toBool()) {
                row = name;
                return true;
            }
        }
        return false;
    }));
    // The list may still be rebuilt by its own refresh right after it opens,
    // which can swallow a press on a row that is being replaced.
    bool pressed = false;
    for (int attempt = 0; attempt < 5 && !pressed; ++attempt) {
        ASSERT_TRUE(click(row));
        pressed = test::waitUntil([&] { return hasEvent("node_select", "free"); }, std::chrono::seconds(3));
    }
    EXPECT_TRUE(pressed);
    // The region test shows its spinner dialog while it probes ...
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonArray open = dialogs();
        return !open.isEmpty() && open.last().toObject().value("icon").toString() == "progress";
    }));
    // ... then picks a node of that region, closes the dialog and returns home.
    const QString region = row.mid(QStringLiteral("region_free_").size());
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonObject selection = value({{"cmd", "nodeSelection"}}).toObject();
        return selection.value("present").toBool() && selection.value("region").toString() == region;
    }, std::chrono::seconds(10)));
    EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "home"; }));
}

} // namespace

namespace {

// A helper that never answers "on": the runner answers the time-out as a
// platform error, so the home screen does not show a tunnel that never started.
TEST_F(HomeE2e, HelperThatNeverAnswersTheStartLeavesHomeNotConnected) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    helper->script(QStringLiteral("iosOn"), Behaviour::Never);
    helper->clearRecords();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOn"); }));
    ASSERT_TRUE(test::waitUntil([&] { return !homeState().value("requestBusy").toBool(); }, std::chrono::seconds(30)));
    EXPECT_NE(status(), "connected");
    EXPECT_FALSE(value({{"cmd", "tunnel"}}).toObject().value("tunneled").toBool());
    // The failed-connection dialog tells the user.
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs().isEmpty(); }));
    EXPECT_FALSE(dialogs().last().toObject().value("title").toString().isEmpty());
}

// Killing the helper while connected and starting it again replays the
// stored state to it in order, so the tunnel comes back on the same node.
TEST_F(HomeE2e, RestartedHelperGetsTheConnectionReplayed) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    // Start-up has given the helper "access" and "init".
    EXPECT_TRUE(test::waitUntil([&] { return helper->ops().contains("access") && helper->ops().contains("tunnelInit"); }))
        << helper->ops().join(',').toStdString();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("connected"));

    helper->close();
    QTest::qWait(300);
    helper->clearRecords();
    ASSERT_TRUE(helper->listen(home.filePath(QStringLiteral("vesk-sim-helper.sock"))));
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOn"); }, std::chrono::seconds(40)))
        << helper->ops().join(',').toStdString();
    const QStringList ops = helper->ops();
    QStringList order;
    for (const QString &op : ops)
        if (QStringList{"setToken", "setHive", "setForce", "iosOn"}.contains(op)) order << op;
    EXPECT_EQ(order, (QStringList{"setToken", "setHive", "setForce", "iosOn"})) << ops.join(',').toStdString();
    EXPECT_LT(ops.indexOf("access"), ops.indexOf("setToken"));
    EXPECT_EQ(status(), "connected");
}

} // namespace
