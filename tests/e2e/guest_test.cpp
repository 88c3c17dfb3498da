// What a user without an account meets on pressing connect or the header's
// guest button: the trial offer, the guest account, and the prompts, end to
// end against the simulated backend, helper, nodes and core library.
#include "homefixture.h"

#include "sim/core/simcoreproperties.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Serves both as the prefix that picks guest requests out of the log and as the exact target
// expected, so a query added to the request is still counted but fails the equality check.
const QString kGuestPath = QStringLiteral("/api/v3/guest/get");

// Adds guest helpers to the home fixture. Most ask the running client over the automation socket,
// so they need a launch first; the request helpers read the simulated backend's log, and the core
// arguments come from a file the core library writes.
class GuestE2e : public HomeE2e {
protected:
    QString coreLog() const { return home.filePath(QStringLiteral("core.log")); }
    // Without this variable no log is written to the path that coreInitArgs reads, and it would
    // return an empty list.
    void launchWithCoreLog() { launch({{QStringLiteral("VESK_SIM_CORE_LOG"), coreLog()}}); }

    // Both flags must be true. If the button is missing, the empty object reads as false, so this
    // can be polled before the offer exists.
    bool offerShown() {
        const QJsonObject found = value({{"cmd", "find"}, {"objectName", "guestTrialButton"}}).toObject();
        return found.value("visible").toBool() && found.value("opaque").toBool();
    }
    QJsonObject topDialog() {
        const QJsonArray open = dialogs();
        return open.isEmpty() ? QJsonObject() : open.last().toObject();
    }
    // The title must not be empty: with no dialog open the top title reads as an empty string,
    // which would match at once.
    bool waitForDialog(const QString &title, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return test::waitUntil([&] { return topDialog().value("title").toString() == title; }, bound);
    }
    // Looks through the whole stack, so a dialog hidden beneath another one is found too.
    bool anyDialogTitled(const QString &title) {
        for (const QJsonValue &d : dialogs())
            if (d.toObject().value("title").toString() == title) return true;
        return false;
    }
    QList<sim::LoggedRequest> guestRequests() {
        QList<sim::LoggedRequest> out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(kGuestPath)) out << r;
        return out;
    }
    // Index in the request log of the first request whose target holds the text; -1 when none.
    int firstRequestWith(const QString &needle) {
        const auto requests = backend.requests();
        for (int i = 0; i < requests.size(); ++i)
            if (requests[i].target.contains(needle)) return i;
        return -1;
    }
    QJsonValue preference(const QString &key) { return value({{"cmd", "preference"}, {"key", key}}); }
    // The preference may come back as a boolean or as text. toBool() gives false for the string
    // "true", hence the second test.
    bool guestModeUsed() {
        const QJsonValue v = preference(QStringLiteral("guest"));
        return v.toBool() || v.toString() == QLatin1String("true");
    }
    // The value goes through a variant so that the number 1 and the text "1" both match. An
    // omitted type matches only events whose type is absent or empty, so a success is not confused
    // with an event that carries a reason.
    bool loggedGuestMode(const QString &value, const QString &type = {}) {
        for (const QJsonObject &e : analyticsEvents(QStringLiteral("guest_mode"))) {
            const QJsonObject p = e.value("params").toObject();
            if (p.value("value").toVariant().toString() == value && p.value("type").toString() == type) return true;
        }
        return false;
    }
    // The arguments of the core library's TunnelInit: app, device name, brand, model, OS version.
    QStringList coreInitArgs() {
        QFile f(coreLog());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // The log holds one JSON object per line. The empty piece after the last newline parses to
        // an empty object and is skipped by the name check.
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            if (call.value("call").toString() != QLatin1String("TunnelInit")) continue;
            QStringList args;
            for (const QJsonValue &a : call.value("args").toArray()) args << a.toString();
            return args;
        }
        return {};
    }
    // Returns void because gtest's ASSERT macros require it. It ends with the offer open and
    // nothing chosen.
    void openOfferWith(const char *button) {
        ASSERT_TRUE(click(QString::fromLatin1(button)));
        ASSERT_TRUE(test::waitUntil([&] { return offerShown(); }, std::chrono::seconds(20)));
    }
};

TEST_F(GuestE2e, AnonymousConnectTakesTheTrialOntoAFreeNodeAndConnects) {
    launchWithCoreLog();
    // Start-up commands are dropped, so an "iosOn" seen later belongs to this connect.
    helper->clearRecords();
    openOfferWith("connectButton");
    // Showing the offer alone must not use the trial up; only the choice does.
    EXPECT_FALSE(guestModeUsed());
    ASSERT_TRUE(click(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOn"); }, std::chrono::seconds(40)));

    // One unsigned request whose body carries the device and the core's values.
    const QList<sim::LoggedRequest> posts = guestRequests();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].method, QStringLiteral("POST"));
    EXPECT_EQ(posts[0].target, kGuestPath); // no signature or time in the query
    EXPECT_EQ(posts[0].status, 200);
    const QJsonObject body = QJsonDocument::fromJson(posts[0].body.toUtf8()).object();
    EXPECT_FALSE(body.contains("timestamp"));
    EXPECT_EQ(body.value("sign").toString(), QString::fromLatin1(sim::kSimCoreSign));
    EXPECT_EQ(body.value("security_version").toString(), QString::fromLatin1(sim::kSimCoreSecurityVersion));
    const QStringList init = coreInitArgs();
    // Fatal on purpose, because the loop below reads up to init[4].
    ASSERT_EQ(init.size(), 5);
    const char *fields[] = {"device_name", "device_brand", "device_model", "device_os_version"};
    // Argument 0 is the app, so the fields are shifted by one: device_name is compared with
    // init[1] and device_os_version with init[4].
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(fields[i]);
        const QString sent = body.value(QLatin1String(fields[i])).toString();
        EXPECT_EQ(sent, sent.toLower());
        EXPECT_EQ(sent, init[i + 1]); // what the core was started with, lower-cased the same way
    }

    // The guest is kept, its node list fetched, a free node picked and connected, without a success dialog.
    EXPECT_TRUE(guestModeUsed());
    const int guestAt = firstRequestWith(kGuestPath);
    // The guest's token is part of the text, so a list request made earlier under another token
    // does not count.
    const int listAt = firstRequestWith(QStringLiteral("cmd=nodev2&token=tok-guest&"));
    EXPECT_GE(listAt, 0);
    EXPECT_GT(listAt, guestAt);
    const QJsonObject selection = value({{"cmd", "nodeSelection"}}).toObject();
    EXPECT_EQ(selection.value("type").toString(), QStringLiteral("free"));
    EXPECT_TRUE(waitStatus("connected"));
    EXPECT_EQ(value({{"cmd", "account"}}).toObject().value("userType").toString(), QStringLiteral("guest"));
    // Polled, since the client writes its analytics file in its own time.
    EXPECT_TRUE(test::waitUntil([&] { return loggedGuestMode(QStringLiteral("1")); }));
    EXPECT_TRUE(dialogs().isEmpty()) << QJsonDocument(dialogs()).toJson().toStdString();
    EXPECT_FALSE(homeState().value("guestBusy").toBool());
}

TEST_F(GuestE2e, HeaderGuestButtonEndsWithTheSuccessDialogAndSendsNoOn) {
    launch();
    helper->clearRecords();
    openOfferWith("loginButton");
    ASSERT_TRUE(click(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(waitForDialog(text("guest_mode_success_title"))) << QJsonDocument(dialogs()).toJson().toStdString() << QJsonDocument(homeState()).toJson().toStdString();
    EXPECT_EQ(dialogs().size(), 1); // the loading dialog is gone
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), text("guest_mode_success_msg"));
    // The free node is picked all the same; the tunnel is left alone.
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    // Checked once the node is selected, the point from which a connect could follow, and again
    // after the dialog closes, in case the answer starts one.
    EXPECT_FALSE(helper->ops().contains("iosOn"));
    EXPECT_EQ(guestRequests().size(), 1);
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", topDialog().value("buttons").toArray().first().toString()}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    EXPECT_FALSE(helper->ops().contains("iosOn"));
}

TEST_F(GuestE2e, OverLimitShowsTheLimitTextUsesTheTrialUpAndTheNextConnectAsksForAnAccount) {
    // The same reason text is expected back as the type of the guest_mode event.
    backend.setReason(kGuestPath, QStringLiteral("over limit guest"), 1);
    launch();
    openOfferWith("connectButton");
    ASSERT_TRUE(click(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(waitForDialog(text("guest_mode_failed_title")));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), text("guest_mode_limit_reached"));
    // A refusal uses the trial up just as a success does, though no account is stored.
    EXPECT_TRUE(guestModeUsed());
    EXPECT_TRUE(test::waitUntil([&] { return loggedGuestMode(QStringLiteral("0"), QStringLiteral("over limit guest")); }));
    EXPECT_EQ(value({{"cmd", "account"}}).toObject().value("hasUser").toBool(), false);
    ASSERT_TRUE(send({{"cmd", "answer"}, {"button", "close"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));

    // Repeats are off: the next press asks for an account instead of offering again.
    ASSERT_TRUE(click(QStringLiteral("connectButton")));
    ASSERT_TRUE(waitForDialog(text("account_required_title")));
    // Read only after the account dialog is on top, so the press has been handled and false does
    // not merely mean too early.
    EXPECT_FALSE(offerShown());
    EXPECT_EQ(topDialog().value("barrierAlpha").toInt(), 138);
    // Still the one request from the first attempt; the second press sent none.
    EXPECT_EQ(guestRequests().size(), 1);
    EXPECT_FALSE(anyDialogTitled(text("guest_mode_failed_title")));
}

TEST_F(GuestE2e, GuestModeSwitchedOffBetweenOfferAndChoiceShowsTheRemoteText) {
    launch();
    openOfferWith("connectButton");
    // Changed only after the offer is open, so the offer was made under the old setting and the
    // choice meets the new one.
    backend.setConfigValue(QStringLiteral("guest_mode_status"), QStringLiteral("off"));
    backend.setConfigValue(QStringLiteral("guest_mode_off_msg"), QStringLiteral("Trials are paused until Monday."));
    ASSERT_EQ(send({{"cmd", "refreshConfig"}}).value("value").toBool(), true);
    // The refresh must leave the open offer in place, or there would be no button to press.
    ASSERT_TRUE(offerShown());
    ASSERT_TRUE(click(QStringLiteral("guestTrialButton")));
    ASSERT_TRUE(waitForDialog(text("guest_mode_off_title")));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), QStringLiteral("Trials are paused until Monday."));
    // The client decides from its refreshed configuration, before any guest request goes out.
    EXPECT_TRUE(guestRequests().isEmpty());
    EXPECT_FALSE(homeState().value("guestBusy").toBool());
}

} // namespace
