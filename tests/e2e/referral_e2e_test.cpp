// Referral, sharing and points end to end: the referral link and its QR
// code, the share sheet's copy, save and share actions, the points plans'
// loads, the exchange's outcomes and the points history.
#include "homefixture.h"
#include "support/qrscan.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Drives the running client by test commands and compares what it shows with what the simulated
// backend was asked and with the files the client wrote. A test sets up configuration and user
// records first, launches the client, then moves to a page; a configuration value changed after
// the launch needs a refreshConfig before the page is checked. The client answers from its own
// process, so results that take time are polled for instead of read once. Requests and analytics
// events accumulate during a test, which lets exact counts show that nothing extra was sent.
const QString kPointPrices = QStringLiteral("/light/dispatch/v2?cmd=price&method=point&");
// Used both to set the backend's refusal and, as a prefix, to count the exchanges sent.
const QString kExchange = QStringLiteral("/light/dispatch/v2?cmd=exchange");

// The helpers build on each other: find asks for an item, shown judges it, clickUntil clicks by
// that judgement, and openSheet and redeemAnswering are clicks with a known result.
class ReferralE2e : public HomeE2e {
protected:
    void SetUp() override {
        HomeE2e::SetUp();
        // The save test looks for its picture in this folder. mkpath also succeeds when the folder
        // is already there.
        ASSERT_TRUE(QDir().mkpath(vesk.path(QStringLiteral("Downloads"))));
    }
    QString urlLog() const { return home.filePath(QStringLiteral("opened-urls.jsonl")); }
    // Signed in as the free account, its uid made 42.
    void launchAs42() {
        // Qt's JSON objects are values, so each level taken out here is a copy. The new uid
        // reaches the record only because user is put back into status and status into record,
        // from the inside out.
        QJsonObject record = backend.userRecord(QStringLiteral("tok-free"));
        QJsonObject status = record.value("status").toObject();
        QJsonObject user = status.value("user").toObject();
        user.insert("uid", "42");
        status.insert("user", user);
        record.insert("status", status);
        ASSERT_TRUE(backend.setUserRecord(QStringLiteral("tok-free"), record));
        // The uid stored on the client's side has to match the one just written into the backend's
        // record.
        storeUser(QStringLiteral("tok-free"), QStringLiteral("42"));
        storeNode(false);
        launch({{QStringLiteral("VESK_TEST_URL_LOG"), urlLog()}});
    }
    QJsonObject referral() { return value({{"cmd", "referral"}}).toObject(); }
    // An empty name and "/" both count as home, so tests can compare with one word.
    QString routeName() {
        const QString name = value({{"cmd", "route"}}).toObject().value("name").toString();
        return name.isEmpty() || name == QLatin1String("/") ? QStringLiteral("home") : name;
    }
    // The reply is not looked at; callers wait for the route or an item of the page instead.
    void go(const QString &location) { send({{"cmd", "go"}, {"location", location}}); }
    bool openReferral() {
        go(QStringLiteral("/share"));
        // Waits for the page's state and for its button, since either may come before the other.
        return test::waitUntil([&] { return referral().value("present").toBool() && shown(QStringLiteral("shareButton")); },
                               std::chrono::seconds(20));
    }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    // An item that is visible but not yet opaque does not count. Fields missing from the answer
    // read as false, so an absent item is simply not shown.
    bool shown(const QString &name) {
        const QJsonObject found = find(name);
        return found.value("visible").toBool() && found.value("opaque").toBool();
    }
    // Clicks until the condition holds: right after a page opens the window may still be settling.
    bool clickUntil(const QString &name, const std::function<bool()> &done) {
        // Up to five rounds of 3 s, about 15 s of waiting in all. A round without the button still
        // waits, which covers a click that closed the sheet but whose result is late. If the
        // button stays shown for longer than a round it is clicked again, so the condition should
        // come true soon after the action.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (shown(name)) click(name);
            if (test::waitUntil(done, std::chrono::seconds(3))) return true;
        }
        return false;
    }
    bool openSheet() {
        return clickUntil(QStringLiteral("shareButton"), [&] { return shown(QStringLiteral("shareActionTitle")); });
    }
    // The share sheet of the referral page, with this referral link configured.
    void openSheetOfLink(const QString &link) {
        backend.setConfigValue(QStringLiteral("referral_link"), link);
        // A fatal assertion leaves only the function it stands in. The wrapper stops this helper
        // when the launch failed, and the tests wrap their call of this helper for the same
        // reason.
        ASSERT_NO_FATAL_FAILURE(launchAs42());
        ASSERT_TRUE(openReferral());
        ASSERT_TRUE(openSheet());
    }
    // Matches the start of the target, so parameters after the prefix do not matter. The "&" that
    // ends kPointPrices keeps out a method whose name merely begins with "point".
    int countRequests(const QString &prefix) {
        int n = 0;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(prefix)) ++n;
        return n;
    }
    QString windowQrCode() {
        const QString path = home.filePath(QStringLiteral("referral.png"));
        // Removes the picture of an earlier call, so that a failed grab cannot be answered with an
        // old code.
        QFile::remove(path);
        if (!send({{"cmd", "grab"}, {"path", path}}).value("ok").toBool()) return {};
        return QString::fromUtf8(test::scanQrCode(path));
    }
    // One entry for each share event, in the order of the event list; comparing the whole list
    // also catches an event logged twice.
    QStringList shareMethods() {
        QStringList out;
        for (const QJsonObject &e : analyticsEvents(QStringLiteral("share"))) out << e.value("params").toObject().value("method").toString();
        return out;
    }
    // The last dialog in the list is taken as the top one; with none open the title is empty.
    QString topTitle() { return dialogs().isEmpty() ? QString() : dialogs().last().toObject().value("title").toString(); }
    // The redeem button, then the confirmation answered with the button.
    void redeemAnswering(const QString &button) {
        // The answer is sent only after the confirmation is up, known by its title, so it cannot
        // go to another dialog.
        ASSERT_TRUE(clickUntil(QStringLiteral("redeemButton"), [&] { return topTitle() == text("redeem_confirmation_title"); }));
        ASSERT_TRUE(send({{"cmd", "answer"}, {"button", button}}).value("ok").toBool());
    }
};

TEST_F(ReferralE2e, TheReferralLinkCarriesTheUidAndThePageQrCodeDecodesToIt) {
    backend.setConfigValue(QStringLiteral("referral_link"), QStringLiteral("https://r.x/i"));
    launchAs42();
    ASSERT_TRUE(openReferral());
    // This link has no query, so the uid starts one with "?".
    EXPECT_EQ(referral().value("referralLink").toString(), "https://r.x/i?u=42");
    EXPECT_EQ(find(QStringLiteral("shareCode")).value("text").toString(), "42");
    EXPECT_TRUE(test::waitUntil([&] { return windowQrCode() == QLatin1String("https://r.x/i?u=42"); }));

    // A link with a query of its own gets the uid after "&".
    backend.setConfigValue(QStringLiteral("referral_link"), QStringLiteral("https://r.x/i?a=1"));
    // The page stays open here: the new link has to reach both its state and the drawn code
    // without a reopening.
    send({{"cmd", "refreshConfig"}});
    ASSERT_TRUE(test::waitUntil([&] { return referral().value("referralLink").toString() == QLatin1String("https://r.x/i?a=1&u=42"); }));
    EXPECT_TRUE(test::waitUntil([&] { return windowQrCode() == QLatin1String("https://r.x/i?a=1&u=42"); }));
}

TEST_F(ReferralE2e, WithoutAReferralLinkTheQrBoxIsEmptyAndOnlyTheCodeCanBeCopied) {
    backend.setConfigValue(QStringLiteral("referral_link"), std::nullopt);
    launchAs42();
    ASSERT_TRUE(openReferral());
    EXPECT_EQ(referral().value("referralLink").toString(), "");
    EXPECT_FALSE(find(QStringLiteral("referralQr")).value("visible").toBool());
    EXPECT_FALSE(find(QStringLiteral("referralLinkText")).value("visible").toBool());
    // The grab itself succeeded, as a refused one would give an empty text; the scan found no code
    // anywhere in the window.
    EXPECT_EQ(windowQrCode(), "<unreadable>");
    ASSERT_TRUE(openSheet());
    EXPECT_TRUE(shown(QStringLiteral("share_action_code_copy")));
    for (const char *hidden : {"share_action_code", "share_action_code_save", "share_action_link", "share_action_link_copy"})
        EXPECT_FALSE(find(QLatin1String(hidden)).value("visible").toBool()) << hidden;
}

TEST_F(ReferralE2e, PointsPlansLoadOnceAMinuteAndAgainAfterAnotherAccountSignsIn) {
    launchAs42();
    ASSERT_TRUE(openReferral());
    // The first load has to be counted before the page is left, or the check after reopening would
    // prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return countRequests(kPointPrices) == 1; }));
    go(QStringLiteral("/home"));
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home"); }));
    ASSERT_TRUE(openReferral());
    EXPECT_EQ(countRequests(kPointPrices), 1) << "reopened within 60 s";

    // Still meant to fall within the same minute: the change of account, not the passing of time,
    // causes the second load.
    ASSERT_TRUE(value({{"cmd", "useAccount"}, {"token", "tok-vip"}}).toBool());
    EXPECT_TRUE(test::waitUntil([&] { return referral().value("shareCode").toString() == QLatin1String("102"); }));
    EXPECT_TRUE(test::waitUntil([&] { return countRequests(kPointPrices) == 2; }));
}

TEST_F(ReferralE2e, CopyingTheLinkFillsTheClipboardClosesTheSheetAndLogs) {
    ASSERT_NO_FATAL_FAILURE(openSheetOfLink(QStringLiteral("https://r.x/i")));
    // The closed sheet is the sign of success. Its button goes with it, so no further click can
    // log a second event.
    ASSERT_TRUE(clickUntil(QStringLiteral("share_action_link_copy"), [&] { return dialogs().isEmpty(); }));
    EXPECT_EQ(value({{"cmd", "clipboard"}}).toString(), "https://r.x/i?u=42");
    EXPECT_EQ(shareMethods(), QStringList{"link_copy"});
    EXPECT_TRUE(shown(QStringLiteral("snackBarText")));
}

TEST_F(ReferralE2e, SavingTheQrCardWritesItIntoDownloads) {
    ASSERT_NO_FATAL_FAILURE(openSheetOfLink(QStringLiteral("https://r.x/i")));
    const QString saved = vesk.path(QStringLiteral("Downloads/marvet_qr_code.png"));
    // Waits for the file and the closed sheet together, as the checks below read the picture, the
    // event and the message.
    ASSERT_TRUE(clickUntil(QStringLiteral("share_action_code_save"), [&] { return QFileInfo::exists(saved) && dialogs().isEmpty(); }));
    EXPECT_EQ(QString::fromUtf8(test::scanQrCode(saved)), "https://r.x/i?u=42");
    EXPECT_EQ(shareMethods(), QStringList{"qrcode_save"});
    // The message names the bare file, without its folder.
    EXPECT_EQ(find(QStringLiteral("snackBarText")).value("text").toString(),
              text("qr_code_saved").replace(QStringLiteral("{{file}}"), QStringLiteral("marvet_qr_code.png")));
}

TEST_F(ReferralE2e, ASharedQrPictureIsANewFileInAFolderOnlyTheUserCanEnter) {
    ASSERT_NO_FATAL_FAILURE(openSheetOfLink(QStringLiteral("https://r.x/i")));
    // The runtime folder of this client is its home here.
    const QString file = home.filePath(QStringLiteral("vesk-share/marvet_qr_code.png"));
    ASSERT_TRUE(clickUntil(QStringLiteral("share_action_code"), [&] { return QFileInfo::exists(file) && dialogs().isEmpty(); }));
    struct stat folder {};
    // Fatal because a failed stat would leave the mode at zero. The mask 0777 drops the file type
    // bits, leaving 0700: full access for the owner and none for group or others.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(QString::fromUtf8(test::scanQrCode(file)), "https://r.x/i?u=42");
    // No file manager answers and the recording launcher opens only web
    // links: nothing took the picture, so no event is logged.
    EXPECT_TRUE(shareMethods().isEmpty());

}

TEST_F(ReferralE2e, BalanceCostsAndTheExchangeOutcomes) {
    launchAs42();
    ASSERT_TRUE(openReferral());
    // Score 125 shows 12; the plan priced {"points":120} costs 12.
    EXPECT_TRUE(test::waitUntil([&] { return find(QStringLiteral("pointBalance")).value("text").toString() == QLatin1String("12"); }));
    // The cost follows the same scale as the balance: 120 points divided by ten give "12 " before
    // the unit's text.
    EXPECT_TRUE(test::waitUntil([&] {
        return find(QStringLiteral("pointPlanCost_0")).value("text").toString() == QStringLiteral("12 ") + text("history_balance");
    }));
    // No plan was clicked, so this one is selected by the page itself.
    EXPECT_EQ(referral().value("selectedPid").toString(), "13");

    // Cancelling sends nothing.
    redeemAnswering(text("cancel"));
    EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    // Read after the dialog has closed, when the cancelled answer has been dealt with.
    EXPECT_EQ(countRequests(kExchange), 0);

    // The backend's exact words give the warning; other spelling the failure with its text.
    backend.setReason(kExchange, QStringLiteral("not enough score"), 1);
    redeemAnswering(text("confirm"));
    ASSERT_TRUE(test::waitUntil([&] { return topTitle() == text("point_insufficient_title"); }));
    EXPECT_EQ(dialogs().last().toObject().value("messages").toArray().first().toString(), text("point_insufficient_msg"));
    EXPECT_EQ(dialogs().size(), 1) << "the loading dialog is gone";
    // The warning must go before the next round, because topTitle reads whichever dialog is last.
    ASSERT_TRUE(send({{"cmd", "dismissDialog"}}).value("ok").toBool());
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));

    // Only the capital N differs from the reason above, which shows that the comparison is
    // case-sensitive.
    backend.setReason(kExchange, QStringLiteral("Not enough score"), 1);
    redeemAnswering(text("confirm"));
    ASSERT_TRUE(test::waitUntil([&] { return topTitle() == text("redeem_failed"); }));
    EXPECT_EQ(dialogs().last().toObject().value("messages").toArray().first().toString(), "Not enough score");
    // A failed exchange must release the page again, or the user could not retry.
    EXPECT_FALSE(referral().value("busy").toBool());
    // The two confirmed attempts; the cancelled one added nothing.
    EXPECT_EQ(countRequests(kExchange), 2);
}

TEST_F(ReferralE2e, TheHistoryListsNewestFirstAndUndatedLast) {
    QJsonObject record = backend.userRecord(QStringLiteral("tok-free"));
    // The undated entry stands in the middle and the newest comes last, so neither the given order
    // nor its reverse passes.
    record.insert("points_histories",
                  QJsonArray{QJsonObject{{"created", "2024-03-01 09:30:00"}, {"type", "referral"}, {"desc", "a friend"}, {"points", 100}},
                             QJsonObject{{"type", "adjustment"}, {"desc", "Correction"}, {"points", 5}},
                             QJsonObject{{"created", "2024-05-02 10:00:00"}, {"type", "redeem"},
                                         {"desc", R"({"name":{"cn":"积分一天"}})"}, {"points", -120}}});
    // Has to come before launchAs42, which reads this record back and changes only the uid,
    // keeping the histories.
    ASSERT_TRUE(backend.setUserRecord(QStringLiteral("tok-free"), record));
    launchAs42();
    go(QStringLiteral("/shareHistory"));
    auto cells = [&] { return value({{"cmd", "pointsHistory"}}).toObject().value("cells").toArray(); };
    // Three entries of three cells each, laid out flat as date, description and points. Row r
    // starts at 3 * r, so cell 6 is the date of the undated entry and cell 8 its points.
    ASSERT_TRUE(test::waitUntil([&] { return cells().size() == 9; }, std::chrono::seconds(20)));
    const QJsonArray c = cells();
    EXPECT_EQ(c.at(0).toString(), "2024/05/02");
    // A description that is JSON is not shown raw: the name inside it fills the text's {{item}}.
    EXPECT_EQ(c.at(1).toString(), text("history_redeem").replace(QStringLiteral("{{item}}"), QStringLiteral("积分一天")));
    EXPECT_EQ(c.at(2).toString(), "-120");
    EXPECT_EQ(c.at(3).toString(), "2024/03/01");
    EXPECT_EQ(c.at(6).toString(), text("not_applicable"));
    EXPECT_EQ(c.at(8).toString(), "5");
    EXPECT_EQ(countRequests(QStringLiteral("/api/app/user/points_history")), 1);
    EXPECT_TRUE(test::waitUntil([&] { return find(QStringLiteral("historyCell_0_0")).value("text").toString() == QLatin1String("2024/05/02"); }));
}

TEST_F(ReferralE2e, TheDeviceReferPageShowsTheMobileLinkOnlyWhenConfigured) {
    backend.setConfigValue(QStringLiteral("computer_refer_mobile"), std::nullopt);
    launchAs42();
    go(QStringLiteral("/refer"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("referComputerBody")); }, std::chrono::seconds(20)));
    EXPECT_FALSE(find(QStringLiteral("referQrBox")).value("visible").toBool());
    EXPECT_FALSE(find(QStringLiteral("referLinkRow")).value("visible").toBool());

    backend.setConfigValue(QStringLiteral("computer_refer_mobile"), QStringLiteral("https://m.x/app"));
    send({{"cmd", "refreshConfig"}});
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("referCopyButton")); }));
    // The link appears as configured, with no uid added, unlike the referral link.
    EXPECT_EQ(find(QStringLiteral("referLinkField")).value("text").toString(), "https://m.x/app");
    EXPECT_TRUE(test::waitUntil([&] { return windowQrCode() == QLatin1String("https://m.x/app"); }));
    ASSERT_TRUE(clickUntil(QStringLiteral("referCopyButton"),
                           [&] { return value({{"cmd", "clipboard"}}).toString() == QLatin1String("https://m.x/app"); }));
    // Copying this link does not count as sharing, so no event is logged.
    EXPECT_TRUE(shareMethods().isEmpty());
}

TEST_F(ReferralE2e, SignedOutTheHistoryAsksForAnAccountAndDismissingLeavesIt) {
    // No user is stored before this launch, so the client starts signed out.
    launch();
    go(QStringLiteral("/shareHistory"));
    // The page-guard form of the prompt, over whatever the start showed.
    ASSERT_TRUE(test::waitUntil([&] {
        return !dialogs().isEmpty() && dialogs().last().toObject().value("barrierAlpha").toInt() == 221;
    }, std::chrono::seconds(20)));
    // The route has already changed: the prompt lies over the history page, and dismissing it
    // leads home.
    EXPECT_EQ(routeName(), "shareHistory");
    ASSERT_TRUE(send({{"cmd", "dismissDialog"}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home"); }));
    // Without an account the history is not even asked for.
    EXPECT_EQ(countRequests(QStringLiteral("/api/app/user/points_history")), 0);
}

} // namespace
