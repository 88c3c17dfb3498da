// The home screen end to end: the real runner against the simulated backend
// and the simulated helper, driven through the automation socket.
#include "homefixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vesk;
using vesk::test::HomeE2e;
using Behaviour = sim::SimHelper::Behaviour;

namespace {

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
    // The start asks the helper for its tunnel (which the cancel took down)
    // until it gives up, half a second apart, at most 30 times.
    ASSERT_TRUE(test::waitUntil([&] { return !homeState().value("requestBusy").toBool(); }, std::chrono::seconds(40)));
    EXPECT_EQ(status(), "disconnected");
    EXPECT_EQ(value({{"cmd", "tunnel"}}).toObject().value("tunneled").toBool(), false);
    EXPECT_EQ(analyticsEvents("connection_click").size(), 2); // "on" and one "cancel"
    EXPECT_TRUE(hasEvent("connection_click", "cancel"));
    EXPECT_EQ(analyticsEvents("connection_cancel").size(), 1);
    // The cancel's own stop went out right after the start, and the last
    // command leaves the helper's tunnel down.
    QStringList commands = helperOpsFrom("iosOn");
    commands.removeAll("getStatus");
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands[1], "iosOff") << commands.join(',').toStdString();
    EXPECT_EQ(commands.last(), "iosOff") << commands.join(',').toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !helper->tunnelUp(); }));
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
    // The simulated backend serves a node list: a test that found none would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] {
        return !value({{"cmd", "nodeSelection"}}).toObject().value("regions").toArray().isEmpty();
    }, std::chrono::seconds(10))) << "no node list arrived";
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
// stored state to it in order, so the tunnel the user still wants comes back
// on the same node (one turned off meanwhile does not: tunnelstate_e2e_test).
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
    EXPECT_TRUE(helper->tunnelUp());
    EXPECT_EQ(status(), "connected");
    vesk.quit();
}

// A node without a name or id is listed for administrators as its address,
// provider and "(disabled)", in red, on a row of its own.
TEST_F(HomeE2e, AdministratorSeesANodeWithoutIdAsARedRow) {
    QJsonObject list = backend.fixtureObject(QStringLiteral("nodes"));
    QJsonObject tiers = list.value(QStringLiteral("node")).toObject();
    QJsonArray free = tiers.value(QStringLiteral("free")).toArray();
    free.append(QJsonObject{{"host", "x.nodes.vesk.test"}, {"ip", "127.0.0.9"}, {"port", "9"}, {"region", "us"},
                            {"provider", "acme"}, {"disable", true}});
    tiers.insert(QStringLiteral("free"), free);
    list.insert(QStringLiteral("node"), tiers);
    backend.setFixture(QStringLiteral("nodes"), list);
    storeUser(QStringLiteral("tok-admin"), QStringLiteral("104"));
    launch();
    ASSERT_TRUE(click("nodePanel"));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "route"}}).toObject().value("name").toString() == "nodes"; }));
    ASSERT_TRUE(click("nodeTab_0"));
    // The administrators' node section lists the region's nodes once opened.
    const QString row = QStringLiteral("node_free_us_2"); // after the two enabled nodes of "us"
    ASSERT_TRUE(test::waitUntil([&] {
        if (value({{"cmd", "find"}, {"objectName", row}}).toObject().value("visible").toBool()) return true;
        click("group_free_us");
        return test::waitUntil([&] { return value({{"cmd", "find"}, {"objectName", row}}).toObject().value("visible").toBool(); },
                               std::chrono::seconds(2));
    }, std::chrono::seconds(20)));
    const QString title = row + QStringLiteral("_title");
    EXPECT_EQ(value({{"cmd", "property"}, {"objectName", title}, {"name", "text"}}).toString(), "127.0.0.9 (acme) (disabled)");
    EXPECT_EQ(value({{"cmd", "property"}, {"objectName", title}, {"name", "color"}}).toString(), "#ff0000");
    // The two enabled nodes keep their own rows.
    EXPECT_EQ(value({{"cmd", "property"}, {"objectName", "node_free_us_0_title"}, {"name", "text"}}).toString(), "Node 1 (sim)");
    EXPECT_EQ(value({{"cmd", "property"}, {"objectName", "node_free_us_1_title"}, {"name", "text"}}).toString(), "Node 2 (sim)");
    // A press on a node row tests that node alone, and selects it.
    ASSERT_TRUE(click("node_free_us_1"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonObject selection = value({{"cmd", "nodeSelection"}}).toObject();
        return selection.value("present").toBool() && selection.value("node").toString() == "n2";
    }, std::chrono::seconds(20)));
    EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    vesk.quit();
}

// A helper that acknowledges the start but reports its tunnel down: home never
// shows "connected", the start ends as a failed connection and is stopped.
TEST_F(HomeE2e, HelperReportingTheTunnelDownNeverLeavesHomeConnected) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    helper->setTunnelStaysDown(true);
    helper->clearRecords();
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOn"); }));
    QStringList seen;
    ASSERT_TRUE(test::waitUntil([&] {
        const QString now = status();
        if (!seen.contains(now)) seen << now;
        return !homeState().value("requestBusy").toBool() && topDialog().value("title").toString() == text("connection_failed_title");
    }, std::chrono::seconds(60)))
        << seen.join(',').toStdString();
    EXPECT_FALSE(seen.contains("connected")) << seen.join(',').toStdString();
    EXPECT_NE(status(), "connected");
    EXPECT_FALSE(value({{"cmd", "tunnel"}}).toObject().value("tunneled").toBool());
    // The helper was asked, and the failed start was turned off again.
    EXPECT_TRUE(helper->ops().contains("getStatus"));
    EXPECT_TRUE(helper->ops().contains("iosOff"));
    vesk.quit();
}

// The helper killed while connected, and connect pressed every five seconds:
// each press fails at once, the loss is written within the connection's retry
// window (30 s from the loss) however often the user presses, and the helper
// started again is used by the next press.
TEST_F(HomeE2e, LostHelperIsGivenUpOnWhilePressedAndUsedAgainOnceBack) {
    ASSERT_NO_FATAL_FAILURE(launchConnected());

    // The user answers the failed-connection dialog with its button.
    auto dismissTop = [&] {
        const QJsonArray buttons = topDialog().value("buttons").toArray();
        return !buttons.isEmpty() && send({{"cmd", "answer"}, {"button", buttons.first().toString()}}).value("ok").toBool();
    };
    helper->close();
    const QByteArray lost = "Unable to connect to Helper although it is installed";
    QElapsedTimer pace;
    int presses = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        if (!pace.isValid() || pace.elapsed() >= 5000) {
            pace.start();
            if (!dialogs().isEmpty()) dismissTop();
            if (!homeState().value("requestBusy").toBool() && click("connectButton")) ++presses;
        }
        return vesk.output().contains(lost);
    }, std::chrono::seconds(90)))
        << presses << " presses; output:\n" << vesk.output().toStdString();
    EXPECT_GE(presses, 2);
    // Every press while the helper was away failed with the connection error, at once.
    EXPECT_TRUE(vesk.output().contains("on: xpc_connection_error: Helper connection error.")) << vesk.output().toStdString();

    helper->clearRecords();
    ASSERT_TRUE(helper->listen(home.filePath(QStringLiteral("vesk-sim-helper.sock"))));
    ASSERT_TRUE(test::waitUntil([&] {
        if (!dialogs().isEmpty()) dismissTop();
        return !homeState().value("requestBusy").toBool() && dialogs().isEmpty();
    }, std::chrono::seconds(30)));
    if (status() == "connected") { // the last press was a disconnect: home went down with it
        ASSERT_TRUE(click("connectButton"));
        ASSERT_TRUE(waitStatus("disconnected"));
    }
    ASSERT_TRUE(click("connectButton"));
    ASSERT_TRUE(waitStatus("connected", std::chrono::seconds(40))) << helper->ops().join(',').toStdString();
    EXPECT_TRUE(helper->ops().contains("iosOn"));
    EXPECT_TRUE(helper->tunnelUp());
    vesk.quit();
}

} // namespace
