// Quitting the running client from each kind of screen: the harness ends it
// as its user does and fails the test unless it exits normally with code 0,
// so a fault while the client takes itself down shows here.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

enum class Screen { Home, Nodes, Store, Account, Faq, PlanExpiredDialog, LaunchAdDialog };

struct QuitCase {
    const char *name;
    Screen screen;
    bool withAds; // the shipped ads: the home banner and the launch dialog show
    const char *unanswered = nullptr; // a request the backend holds past the quit
};

void PrintTo(const QuitCase &c, std::ostream *out) { *out << c.name; }

class QuitE2e : public HomeE2e, public ::testing::WithParamInterface<QuitCase> {
protected:
    QuitE2e() { withAds = GetParam().withAds; }
    QString route() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    bool waitRoute(const QString &name) { return test::waitUntil([&] { return route() == name; }, std::chrono::seconds(20)); }
    bool openRoute(const QString &name) {
        return send({{"cmd", "openRoute"}, {"route", name}}).value("ok").toBool() && waitRoute(name);
    }
    QJsonObject ads() { return value({{"cmd", "ads"}}).toObject(); }
};

TEST_P(QuitE2e, EndsWithExitCodeZero) {
    const QuitCase &c = GetParam();
    if (c.screen == Screen::PlanExpiredDialog) {
        storeUser(QStringLiteral("tok-expired"), QStringLiteral("103"));
        storeNode(false);
    } else {
        storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
        storeNode();
    }
    if (c.unanswered) {
        sim::Fault held;
        held.delayMs = 60000;
        backend.setFault(QString::fromLatin1(c.unanswered), held);
    }
    launch();
    switch (c.screen) {
    case Screen::Home:
        if (c.withAds) {
            // The banner is up, so its slot has something to hand back on the way out.
            ASSERT_TRUE(test::waitUntil([&] { return ads().value("footer").toObject().value("present").toBool(); }));
        }
        break;
    case Screen::Nodes:
        ASSERT_TRUE(click("nodePanel"));
        ASSERT_TRUE(waitRoute(QStringLiteral("nodes")));
        break;
    case Screen::Store: ASSERT_TRUE(openRoute(QStringLiteral("store"))); break;
    case Screen::Account: ASSERT_TRUE(openRoute(QStringLiteral("account"))); break;
    case Screen::Faq: ASSERT_TRUE(openRoute(QStringLiteral("faq"))); break;
    case Screen::PlanExpiredDialog:
        // The connect flow waits on the dialog while the client goes.
        ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
        ASSERT_TRUE(pressConnectUntilLogged());
        ASSERT_TRUE(test::waitUntil([&] { return !dialogs().isEmpty(); }));
        break;
    case Screen::LaunchAdDialog:
        ASSERT_TRUE(test::waitUntil([&] { return !ads().value("overlays").toArray().isEmpty(); }, std::chrono::seconds(20)));
        break;
    }
    vesk.quit();
}

// Where there is no tray the close button is the quit, and it turns the
// tunnel off on its way as the tray's quit does.
TEST_F(HomeE2e, ClosingTheWindowWithoutATrayTurnsTheTunnelOffBeforeTheClientEnds) {
    storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
    storeNode();
    launch();
    if (value({{"cmd", "window"}}).toObject().value("trayAvailable").toBool()) GTEST_SKIP() << "this desktop has a tray";
    ASSERT_TRUE(pressConnectUntilLogged());
    ASSERT_TRUE(waitStatus("connected"));
    ASSERT_TRUE(helper->tunnelUp());
    vesk.quit(); // the close button, and an exit with code 0
    EXPECT_FALSE(helper->tunnelUp());
}

const QuitCase kQuitCases[] = {
    {"Home", Screen::Home, false},
    // The start-up's device registration, sent before home shows, is still
    // on its way when the user quits.
    {"HomeWithARequestOnItsWay", Screen::Home, false, "/api/v2/device/register"},
    {"HomeWithItsBanner", Screen::Home, true},
    {"NodeList", Screen::Nodes, true},
    {"Store", Screen::Store, true},
    {"AccountPage", Screen::Account, true},
    {"Faq", Screen::Faq, true},
    {"PlanExpiredDialog", Screen::PlanExpiredDialog, false},
    {"LaunchAdDialog", Screen::LaunchAdDialog, true},
};

INSTANTIATE_TEST_SUITE_P(Screens, QuitE2e, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });

} // namespace
