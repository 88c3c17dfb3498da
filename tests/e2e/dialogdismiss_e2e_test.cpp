// Dismissable dialogs of the real client close with no result on a real
// Escape key and on a real click beside them; the dialog below then takes
// the keys, and a dialog under a floating advertisement keeps them.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class DialogDismissE2e : public HomeE2e, public ::testing::WithParamInterface<bool> {
protected:
    bool escape() const { return GetParam(); }
    // A real Escape key, or a real click on the window beside the dialog;
    // whether the topmost dialog is still open afterwards.
    bool dismissTop() {
        const QJsonObject answer = send({{"cmd", "dismissDialog"}, {"escape", escape()}});
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
        return answer.value("value").toBool();
    }
    bool signedIn() { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }
    void openLink(const QString &url) { ASSERT_TRUE(send({{"cmd", "link"}, {"url", url}}).value("ok").toBool()); }
    bool sitesDialogOpen() {
        for (const QJsonValue &d : dialogs())
            if (d.toObject().value("content").toString() == QLatin1String("qrc:/Vesk/TopSitesDialogContent.qml")) return true;
        return false;
    }
    bool adOverlayOpen(const QString &region) {
        for (const QJsonValue &o : value({{"cmd", "ads"}}).toObject().value("overlays").toArray())
            if (o.toObject().value("region").toString() == region) return true;
        return false;
    }
};

TEST_P(DialogDismissE2e, TheSignOutQuestionStackedNoticesAndTheBackupDomainCloseWithoutAResult) {
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));

    // Each of them twice: a second opening closes on one press as the first did.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The sign-out question of a link: closed without an answer, nobody signs out.
        openLink(QStringLiteral("/push?push=logout"));
        ASSERT_TRUE(waitForDialog(text("link_logout_title")));
        EXPECT_FALSE(dismissTop());
        EXPECT_TRUE(dialogs().isEmpty());
        EXPECT_TRUE(signedIn());

        // Two notice lists, one over the other: the top one closes first, then
        // the one below, which took the keys back.
        openLink(QStringLiteral("/push?push=notice"));
        ASSERT_TRUE(waitForDialog(text("notice_contact_title")));
        const int lower = topDialog().value("id").toInt();
        openLink(QStringLiteral("/push?push=notice"));
        ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 2; }));
        EXPECT_FALSE(dismissTop());
        ASSERT_EQ(dialogs().size(), 1);
        EXPECT_EQ(topDialog().value("id").toInt(), lower);
        EXPECT_FALSE(dismissTop());
        EXPECT_TRUE(dialogs().isEmpty());

        // The backup-domain dialog, a body of its own with no dismiss button.
        openLink(QStringLiteral("/push?push=backupDomain"));
        ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 1; }));
        EXPECT_FALSE(topDialog().value("content").toString().isEmpty());
        EXPECT_FALSE(dismissTop());
        EXPECT_TRUE(dialogs().isEmpty());
        EXPECT_TRUE(signedIn());
    }
    vesk.quit();
}

// Each connect of a run brings up the recommended sites, and with them the
// connect advertisement floating over the dialog, the page behind left
// usable. On the first connect the advertisement's picture is still on its
// way, so it comes after the dialog; later it comes at once, before it. One
// press closes the dialog each time.
TEST_P(DialogDismissE2e, TheSitesDialogOfEveryConnectClosesUnderAFloatingAd) {
    preferences.insert(QStringLiteral("showSitesOnConnect"), QStringLiteral("true"));
    backend.setFeed(QStringLiteral("ads"), QStringLiteral("en"),
                    QJsonArray{QJsonObject{{"title", "Connected"},
                                           {"field_type", "image"},
                                           {"field_region", "connect"},
                                           {"field_target", "anonymous|guest|new|free|free_purchased|regular|vip"},
                                           {"field_behavior", "dialog_float"},
                                           {"field_remote_media", "/images/ad-square.png"}}});
    // The picture's first fetch, the one at start, answers late.
    sim::Fault slowPicture;
    slowPicture.delayMs = 4000;
    slowPicture.times = 1;
    backend.setFault(QStringLiteral("/proxy/web-content/images/ad-square.png"), slowPicture);
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &r : backend.requests())
            if (r.target.startsWith(QLatin1String("/proxy/web-content/images/ad-square.png"))) return true;
        return false;
    }));
    for (int connect = 1; connect <= 3; ++connect) {
        SCOPED_TRACE(testing::Message() << "connect " << connect);
        ASSERT_TRUE(click("connectButton"));
        ASSERT_TRUE(waitStatus("connected"));
        ASSERT_TRUE(test::waitUntil([&] { return sitesDialogOpen() && adOverlayOpen(QStringLiteral("connect")); },
                                    std::chrono::seconds(15)));
        EXPECT_FALSE(dismissTop());
        EXPECT_TRUE(dialogs().isEmpty());
        // The advertisement stays until its own close control is pressed.
        EXPECT_TRUE(adOverlayOpen(QStringLiteral("connect")));
        ASSERT_TRUE(click("adDismissArea"));
        ASSERT_TRUE(test::waitUntil([&] { return !adOverlayOpen(QStringLiteral("connect")); }));
        ASSERT_TRUE(click("connectButton"));
        ASSERT_TRUE(waitStatus("disconnected"));
    }
    vesk.quit();
}

INSTANTIATE_TEST_SUITE_P(EscapeOrOutside, DialogDismissE2e, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Escape" : "OutsideTap"; });

} // namespace
