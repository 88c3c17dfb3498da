// What the window shows of a user's own actions: the check of a success
// dialog, drawn with the installed icon font's glyph of that meaning, and the
// connect button's ripple while it is held and its glow once connected.
#include "homefixture.h"
#include "support/iconfontnames.h"

#include <QColor>
#include <QImage>
#include <QRect>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class ViewFeedbackE2e : public HomeE2e {
protected:
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    QJsonValue property(const QString &name, const char *property) {
        return value({{"cmd", "property"}, {"objectName", name}, {"name", property}});
    }
    QRect rectOf(const QString &name) {
        const QJsonObject r = find(name).value("rect").toObject();
        return QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("width").toDouble(), r.value("height").toDouble())
            .toAlignedRect();
    }
    bool rippleShown() {
        return find("connectButtonRipple").value("visible").toBool() && property("connectButtonRipple", "opacity").toDouble() > 0;
    }
    // The distance of a colour from the page's white.
    static int fromWhite(const QColor &c) { return (255 - c.red()) + (255 - c.green()) + (255 - c.blue()); }
};

TEST_F(ViewFeedbackE2e, TheGuestTrialSuccessDialogShowsTheFontsCheck) {
    const QString check = test::iconFontGlyph(QStringLiteral("check_circle"));
    if (check.isEmpty()) GTEST_SKIP() << "the Material Icons font's name list is not installed";
    launch();
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonObject b = find("guestTrialButton");
        return b.value("visible").toBool() && b.value("opaque").toBool();
    }, std::chrono::seconds(20)));
    ASSERT_TRUE(click(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(waitForDialog(text("guest_mode_success_title"))) << QJsonDocument(dialogs()).toJson().toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonObject icon = find("dialogIcon");
        return icon.value("visible").toBool() && icon.value("opaque").toBool();
    }));
    shoot(QStringLiteral("guest-success"));
    EXPECT_EQ(find("dialogIcon").value("text").toString(), check);
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", topDialog().value("buttons").toArray().first().toString()}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    vesk.quit();
}

// A plan type without a badge picture of its own (free) shows the badge glyph.
TEST_F(ViewFeedbackE2e, TheAccountPageOfAFreeUserShowsTheBadgeGlyph) {
    const QString badge = test::iconFontGlyph(QStringLiteral("workspace_premium"));
    if (badge.isEmpty()) GTEST_SKIP() << "the Material Icons font's name list is not installed";
    User u = test::VeskProcess::accountFor(QStringLiteral("tok-free"), QStringLiteral("101"));
    u.type = QStringLiteral("free");
    vesk.storeUser(u);
    launch();
    send({{"cmd", "go"}, {"location", "/account"}});
    ASSERT_TRUE(test::waitUntil([&] { return find("accountBadgeGlyph").value("visible").toBool(); }, std::chrono::seconds(20)));
    EXPECT_EQ(find("accountBadgeGlyph").value("text").toString(), badge);
    vesk.quit();
}

TEST_F(ViewFeedbackE2e, ConnectButtonRipplesWhileHeldAndGlowsWhenConnected) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    shoot(QStringLiteral("connect-idle"));

    // Held down: the ripple spreads over the face, and nothing is started yet.
    ASSERT_TRUE(send({{"cmd", "press"}, {"objectName", "connectButton"}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return rippleShown() && property("connectButtonRipple", "progress").toDouble() > 0.5; },
                                std::chrono::seconds(5)));
    shoot(QStringLiteral("connect-pressed"));
    EXPECT_TRUE(analyticsEvents("connection_click").isEmpty());
    // Let go: the press connects, and the ripple fades away.
    ASSERT_TRUE(send({{"cmd", "release"}}).value("ok").toBool());
    ASSERT_TRUE(waitStatus("connected", std::chrono::seconds(30)));
    EXPECT_TRUE(test::waitUntil([&] { return !rippleShown(); }, std::chrono::seconds(5)));

    // Connected: a glow around the face that fades out with the distance from it.
    ASSERT_TRUE(test::waitUntil([&] { return find("connectButtonGlow").value("visible").toBool(); }));
    ASSERT_TRUE(test::waitUntil([&] { return property("connectButtonGlow", "settled").toBool(); }, std::chrono::seconds(5)));
    const QImage shot(shoot(QStringLiteral("connect-glow")));
    const QRect face = rectOf(QStringLiteral("connectButton"));
    const int y = face.center().y();
    // The glow's edge lies 70 beyond the face; the blur softens it over about 30 either side.
    const int inside = fromWhite(shot.pixelColor(face.left() - 50, y));
    const int edge = fromWhite(shot.pixelColor(face.left() - 70, y));
    const int outside = fromWhite(shot.pixelColor(face.left() - 95, y));
    EXPECT_GT(inside, edge);
    EXPECT_GT(edge, outside);
    EXPECT_GT(outside, 0);

    ASSERT_TRUE(click(QStringLiteral("connectButton")));
    EXPECT_TRUE(waitStatus("disconnected", std::chrono::seconds(30)));
    vesk.quit();
}

// However long the press before it was held, the next press spreads its
// ripple from nothing again rather than showing it full at once.
TEST_F(ViewFeedbackE2e, EveryPressOfConnectSpreadsItsRippleFromNothing) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    auto progress = [&] { return property("connectButtonRipple", "progress").toDouble(); };

    // Held until the spread is complete, then let go: it connects, and the ripple fades.
    ASSERT_TRUE(send({{"cmd", "press"}, {"objectName", "connectButton"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return progress() >= 1; }, std::chrono::seconds(5)));
    ASSERT_TRUE(send({{"cmd", "release"}}).value("ok").toBool());
    ASSERT_TRUE(waitStatus("connected", std::chrono::seconds(30)));
    ASSERT_TRUE(test::waitUntil([&] { return !rippleShown(); }, std::chrono::seconds(5)));

    // The next press: the spread has barely begun when it is first looked at
    // (it takes a second to complete; a ripple shown full at once reads 1).
    ASSERT_TRUE(send({{"cmd", "press"}, {"objectName", "connectButton"}}).value("ok").toBool());
    const double justPressed = progress();
    EXPECT_LT(justPressed, 0.5);
    EXPECT_TRUE(rippleShown());
    ASSERT_TRUE(send({{"cmd", "release"}}).value("ok").toBool());
    EXPECT_TRUE(waitStatus("disconnected", std::chrono::seconds(30)));
    vesk.quit();
}

} // namespace
