// The guest flow of a home page against the simulated backend: what happens
// when the page goes while the flow runs, and presses during a guest request.
#include "l10ntestsupport.h"
#include "support/backendtest.h"

#include "app/connection/homestate.h"
#include "sim/core/simcoreproperties.h"

using namespace vesk;

namespace {

const QString kGuestPath = QStringLiteral("/api/v3/guest/get");

class GuestModeTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        root().l10n.setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(test::waitForTables(root().l10n, QStringLiteral("guest_mode_success_title")));
        root().tunnel.setSign(QString::fromLatin1(sim::kSimCoreSign));
        root().tunnel.setSecurityVersion(QString::fromLatin1(sim::kSimCoreSecurityVersion));
        test::runTask(root().account.ready());
        home = std::make_unique<HomeState>(root().homeEnvironment());
    }
    void TearDown() override {
        home.reset();
        BackendTest::TearDown();
    }

    QVariantList open() { return root().dialogs.dialogs(); }
    QVariantMap top() { return open().isEmpty() ? QVariantMap() : open().last().toMap(); }
    bool loading(const QVariantMap &dialog) { return dialog.value("icon").toMap().value("kind").toString() == "progress"; }
    // Opens the offer from the header's button and takes the trial.
    void takeTheTrial() {
        home->loginPressed();
        ASSERT_TRUE(test::waitUntil([&] { return top().value("contentSource").toString().endsWith("GuestOfferContent.qml"); }));
        root().dialogs.closeFromContent(top().value("id").toInt(), QStringLiteral("guest"));
    }
    bool loggedGuestMode() {
        for (const QJsonObject &e : analyticsEvents())
            if (e.value("event").toString() == "guest_mode") return true;
        return false;
    }
    void settle() { test::waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

    std::unique_ptr<HomeState> home;
};

TEST_F(GuestModeTest, PageGoneWhileTheOfferLoadsClosesTheLoadingDialogAndOffersNothing) {
    sim->setFault(QStringLiteral("/light/dispatch/v2?cmd=const"), sim::Fault{.delayMs = 400, .times = 1});
    home->loginPressed();
    ASSERT_EQ(open().size(), 1);
    EXPECT_TRUE(loading(top()));
    home.reset();
    ASSERT_TRUE(test::waitUntil([&] { return sim->requestCount(QStringLiteral("/light/dispatch/v2")) >= 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return open().isEmpty(); }));
    settle();
    EXPECT_TRUE(open().isEmpty());
}

TEST_F(GuestModeTest, PageGoneDuringTheGuestRequestStillClosesTheLoadingDialog) {
    sim->setFault(kGuestPath, sim::Fault{.delayMs = 400, .times = 1});
    takeTheTrial();
    ASSERT_TRUE(test::waitUntil([&] { return sim->receivedCount(kGuestPath) == 1; }));
    EXPECT_TRUE(home->guestBusy());
    ASSERT_EQ(open().size(), 1);
    EXPECT_TRUE(loading(top()));
    home.reset();

    ASSERT_TRUE(test::waitUntil([&] { return loggedGuestMode(); }));
    EXPECT_TRUE(open().isEmpty()); // no loading dialog left, and no success dialog over another page
    ASSERT_TRUE(root().account.current().has_value());
    EXPECT_EQ(root().account.current()->token, QStringLiteral("tok-guest"));
    EXPECT_EQ(root().prefs.boolValue(QStringLiteral("guest")), std::optional<bool>(true));
}

TEST_F(GuestModeTest, PressesWhileAGuestRequestRunsStartNothing) {
    sim->setFault(kGuestPath, sim::Fault{.delayMs = 600, .times = 1});
    takeTheTrial();
    ASSERT_TRUE(test::waitUntil([&] { return home->guestBusy(); }));
    const int configRequests = sim->receivedCount(QStringLiteral("/light/dispatch/v2"));
    home->loginPressed();
    home->onConnectButtonTap();
    test::runTask(home->guestMode().startGuestMode(false));
    settle();
    EXPECT_EQ(open().size(), 1); // the request's own loading dialog only
    EXPECT_EQ(sim->receivedCount(QStringLiteral("/light/dispatch/v2")), configRequests);

    const QString success = root().l10n.translate(QStringLiteral("guest_mode_success_title"));
    ASSERT_TRUE(test::waitUntil([&] { return top().value("title").toString() == success; }));
    EXPECT_EQ(open().size(), 1);
    EXPECT_FALSE(home->guestBusy());
    EXPECT_EQ(sim->receivedCount(kGuestPath), 1);
}

} // namespace
