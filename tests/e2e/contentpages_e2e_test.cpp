// The recommended sites and the FAQ in the running client: the sites dialog
// after a connect (its countdown run faster), its switches, the sites page's
// links, questions opened from the route, and empty feeds' refresh.
#include "homefixture.h"

#include <QFileInfo>

#include <algorithm>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Drives a running client through its automation commands and judges it by what it shows, by its
// recorded analytics events and launched addresses, and by the requests the fake backend received.
// A test first shapes the backend's feeds and the preferences, then starts the client through
// launch, launchRecording or connectSignedIn, because the pages read that state once running. Page
// helpers such as goTo and shown poll for named items, since the client is a separate process and
// its screen changes some time after a command. The constant here is the content address by which
// the sites dialog is told apart from other dialogs.
const QString kDialogContent = QStringLiteral("qrc:/Vesk/TopSitesDialogContent.qml");

class ContentE2e : public HomeE2e {
protected:
    ContentE2e() {
        withSitesOnConnect = true;
        // Thirty-one ticks of 100 ms instead of seconds.
        environment.insert(QStringLiteral("VESK_TEST_SITES_TICK_MS"), QStringLiteral("100"));
    }
    // A desktop that opens web addresses, whose launches the client records.
    void launchRecording() {
        // The desktop entry has to be complete on disk before the client starts, so it is written
        // and closed ahead of launch. Recording begins only after launch, since it is a command to
        // the running client.
        const QString path = vesk.path(QStringLiteral("data/applications/browser.desktop"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Browser\nExec=true %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        f.close();
        launch();
        ASSERT_TRUE(send({{"cmd", "recordUrlLaunches"}, {"schemes", QJsonArray{"http", "https"}}}).value("ok").toBool());
    }
    // Brings the client to a connected state with a stored user and node. The button is pressed
    // only once both the account and the node selection are reported, because a press before that
    // would meet a start-up that is still loading. A failed assertion here leaves this helper, not
    // the calling test.
    void connectSignedIn() {
        storeUser(QStringLiteral("tok-vip"), QStringLiteral("102"));
        storeNode();
        launch();
        ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }));
        ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
        ASSERT_TRUE(click("connectButton"));
        ASSERT_TRUE(waitStatus("connected"));
    }
    // Searches the whole dialog stack rather than the top entry, so another dialog lying over the
    // sites dialog does not make it count as closed.
    bool sitesDialogOpen() {
        for (const QJsonValue &d : dialogs())
            if (d.toObject().value("content").toString() == kDialogContent) return true;
        return false;
    }
    // The dialog flag asks for the state of the sites list in the dialog; the same command without
    // it is used for the page of its own.
    QJsonObject sitesDialog() { return value({{"cmd", "topSites"}, {"dialog", true}}).toObject(); }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    bool shown(const QString &name) { return find(name).value("visible").toBool(); }
    QJsonValue prop(const QString &objectName, const QString &name) {
        return value({{"cmd", "property"}, {"objectName", objectName}, {"name", name}});
    }
    // The command's own answer is ignored: success means that the awaited item became visible
    // within 20 seconds. Choose an item the current screen does not show yet, or the wait can end
    // before the navigation has had any effect.
    bool goTo(const QString &location, const QString &waitFor) {
        send({{"cmd", "go"}, {"location", location}});
        return test::waitUntil([&] { return shown(waitFor); }, std::chrono::seconds(20));
    }
    QStringList urlLaunches() {
        QStringList out;
        for (const QJsonValue &v : value({{"cmd", "urlLaunches"}}).toArray()) out << v.toString();
        return out;
    }
    // Counts from the start of the backend's request record, so callers compare running totals: 1
    // after the first fetch, 2 after a refresh.
    int feedRequests(const QString &kind) {
        int n = 0;
        for (const auto &r : backend.requests())
            if (r.target.contains(QStringLiteral("/api/%1/feed").arg(kind))) ++n;
        return n;
    }
    // Which questions of the FAQ page are open, by title.
    QStringList openQuestions() {
        QStringList out;
        for (const QJsonValue &c : value({{"cmd", "faq"}}).toObject().value("categories").toArray())
            for (const QJsonValue &i : c.toObject().value("items").toArray())
                if (i.toObject().value("expanded").toBool()) out << i.toObject().value("title").toString();
        return out;
    }
    // Falls back to the key itself when the file cannot be opened or lacks the entry, so a
    // comparison then fails with the key in its message unless the client shows the bare key too.
    static QString builtInText(const QString &key) {
        QFile f(qEnvironmentVariable("VESK_SOURCE_DIR") + QStringLiteral("/lib/l10n/en.json"));
        if (!f.open(QIODevice::ReadOnly)) return key;
        return QJsonDocument::fromJson(f.readAll()).object().value(key).toString(key);
    }
    // Two categories give the item names used below: Basics holds questions 0_0 and 0_1, Store
    // holds 1_0. The links field is a string of objects separated by commas, without array
    // brackets; the last question's second object is cut off on purpose.
    void serveFaq() {
        backend.setFeed(QStringLiteral("faq"), QStringLiteral("en"),
                        QJsonArray{QJsonObject{{"title", "<b>How to connect</b>"},
                                               {"body", "<p>Press connect.</p><script>steal()</script><img src=\"http://evil.example/t.png\">"},
                                               {"field_category", "Basics"},
                                               {"field_links", "{\"title\":\"Guide\",\"uri\":\"https://a.example/guide\"}"}},
                                   QJsonObject{{"title", "Connect faster"}, {"body", "<p>Pick a near region.</p>"}, {"field_category", "Basics"}},
                                   QJsonObject{{"title", "Paying"},
                                               {"body", "<p>In the store.</p>"},
                                               {"field_category", "Store"},
                                               {"field_links", "{\"title\":\"Pay\",\"uri\":\"https://a.example/pay\"},{\"title\":\"Broken\",\"uri\":"}}});
    }
};

TEST_F(ContentE2e, TheSitesDialogAfterAConnectClosesItselfAfterItsCountdown) {
    connectSignedIn();
    ASSERT_TRUE(test::waitUntil([&] { return sitesDialogOpen(); }, std::chrono::seconds(10)));
    const QJsonObject first = sitesDialog();
    EXPECT_TRUE(first.value("popup").toBool());
    EXPECT_TRUE(first.value("countdownRunning").toBool());
    // The countdown counts down to 0, then the dialog goes on the next tick.
    QList<int> seen;
    const bool closed = test::waitUntil([&] {
        const QJsonObject s = sitesDialog();
        // An absent dialog would read as 0 seconds and fake the end of the countdown, so only a
        // present one is recorded. Repeats are dropped: polls of 30, 30, 29 leave 30, 29.
        if (s.value("present").toBool() && (seen.isEmpty() || seen.last() != s.value("secondsLeft").toInt()))
            seen << s.value("secondsLeft").toInt();
        return !sitesDialogOpen();
    }, std::chrono::seconds(30));
    ASSERT_TRUE(closed);
    ASSERT_FALSE(seen.isEmpty());
    // The first poll may come after some ticks, so the first value can be below 30.
    EXPECT_LE(seen.first(), 30);
    EXPECT_EQ(seen.last(), 0);
    // Read backwards the values must rise, which means they never went up while counting. Polls
    // may miss values: 30, 28, 0 still passes.
    EXPECT_TRUE(std::is_sorted(seen.crbegin(), seen.crend()));
    EXPECT_FALSE(sitesDialog().value("present").toBool());
}

TEST_F(ContentE2e, WithStayOpenTheDialogHasNoCountdownAndTheSwitchStopsItShowing) {
    preferences.insert(QStringLiteral("sitesStayOpen"), QStringLiteral("true"));
    connectSignedIn();
    ASSERT_TRUE(test::waitUntil([&] { return sitesDialogOpen(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(sitesDialog().value("countdownRunning").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("sitesStayOpenSwitch")); }));
    EXPECT_FALSE(shown(QStringLiteral("sitesCountdown")));
    std::printf("sites dialog screenshot: %s\n", qPrintable(shoot(QStringLiteral("sites-dialog"))));
    // Well past the 31 ticks of a countdown, it is still open.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(4000));
    // The wait above lasts 4000 ms, against 31 ticks of 100 ms, or 3100 ms, for a full countdown.
    EXPECT_TRUE(sitesDialogOpen());

    ASSERT_TRUE(shown(QStringLiteral("sitesDoNotShowSwitch")));
    // The switch is the inverse of the stored preference: unchecked while showSitesOnConnect is
    // on, checked once it is false.
    EXPECT_FALSE(prop(QStringLiteral("sitesDoNotShowSwitch"), QStringLiteral("checked")).toBool());
    ASSERT_TRUE(click(QStringLiteral("sitesDoNotShowSwitch")));
    ASSERT_TRUE(test::waitUntil([&] { return !analyticsEvents("show_sites_on_connect").isEmpty(); }));
    const QJsonValue logged = analyticsEvents("show_sites_on_connect").first().value("params").toObject().value("value");
    EXPECT_TRUE(logged == QJsonValue(0) || logged == QJsonValue(false)) << QJsonDocument(QJsonArray{logged}).toJson().toStdString();
    // The preference may come back as a boolean or as text, and both forms count as off.
    const QJsonValue stored = value({{"cmd", "preference"}, {"key", "showSitesOnConnect"}});
    EXPECT_TRUE(stored == QJsonValue(false) || stored == QJsonValue(QStringLiteral("false")));
    EXPECT_TRUE(prop(QStringLiteral("sitesDoNotShowSwitch"), QStringLiteral("checked")).toBool());
}

TEST_F(ContentE2e, ASiteWithTwoLinksOpensOnlyTheFirst) {
    backend.setFeed(QStringLiteral("top-sites"), QStringLiteral("en"),
                    QJsonArray{QJsonObject{{"title", "Pair"}, {"field_links", "https://a.example/x|https://b.example"}}});
    launchRecording();
    ASSERT_TRUE(goTo(QStringLiteral("/topSites"), QStringLiteral("siteTileArea_0")));
    // The page of its own has no stay-open row and no countdown.
    EXPECT_FALSE(shown(QStringLiteral("sitesStayOpenRow")));
    EXPECT_FALSE(value({{"cmd", "topSites"}}).toObject().value("countdownRunning").toBool());
    ASSERT_TRUE(click(QStringLiteral("siteTileArea_0")));
    ASSERT_TRUE(test::waitUntil([&] { return !urlLaunches().isEmpty(); }));
    // Comparing the whole list also proves that the second address, after the bar, had not been
    // launched.
    EXPECT_EQ(urlLaunches(), QStringList{QStringLiteral("https://a.example/x")});
    ASSERT_FALSE(analyticsEvents("launch_url_top_site").isEmpty());
    EXPECT_EQ(analyticsEvents("launch_url_top_site").first().value("params").toObject().value("title").toString(), QStringLiteral("Pair"));
}

TEST_F(ContentE2e, TheFaqRouteOpensTheQuestionsItsTitleNames) {
    serveFaq();
    launch();
    // The title differs from the question in case and lacks its bold tags, yet has to match it.
    // Without the contain option, "Connect faster" stays closed.
    ASSERT_TRUE(goTo(QStringLiteral("/faq?title=HOW%20TO%20CONNECT"), QStringLiteral("faqItemContent_0_0")));
    EXPECT_EQ(openQuestions(), QStringList{QStringLiteral("<b>How to connect</b>")});
    EXPECT_FALSE(shown(QStringLiteral("faqItemContent_0_1")));
    EXPECT_TRUE(shown(QStringLiteral("faqLinkButton_0_0_0")));
    // The answer went through the notice sanitiser.
    const QString answer = prop(QStringLiteral("faqItemAnswer_0_0"), QStringLiteral("renderedHtml")).toString();
    EXPECT_TRUE(answer.contains(QStringLiteral("Press connect."))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("steal")) || answer.contains(QStringLiteral("evil.example"))) << answer.toStdString();

    // With contain=on the word only has to occur in the title, so both Basics questions open and
    // "Paying" does not. Question 0_1 was closed until now, so waiting for it shows that the new
    // route took effect.
    ASSERT_TRUE(goTo(QStringLiteral("/faq?contain=on&title=connect"), QStringLiteral("faqItemContent_0_1")));
    EXPECT_EQ(openQuestions(), (QStringList{QStringLiteral("<b>How to connect</b>"), QStringLiteral("Connect faster")}));

    // The question whose links hold a broken object shows no buttons.
    ASSERT_TRUE(click(QStringLiteral("faqItemToggle_1_0")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("faqItemAnswer_1_0")); }));
    // Checked only after the answer is visible, as a closed question would show no buttons either.
    // The valid "Pay" link before the broken one is dropped with it.
    EXPECT_FALSE(shown(QStringLiteral("faqLinkButton_1_0_0")));
    EXPECT_TRUE(openQuestions().contains(QStringLiteral("Paying")));
    std::printf("faq screenshot: %s\n", qPrintable(shoot(QStringLiteral("faq"))));
}

TEST_F(ContentE2e, AnEmptyFeedOffersARefreshThatFetchesEvenWhenFresh) {
    const struct {
        const char *location, *feed, *emptyText, *refresh;
    } cases[] = {
        {"/faq", "faq", "faqEmptyText", "faqRefreshButton"},
        {"/topSites", "top-sites", "topSitesEmptyText", "topSitesRefreshButton"},
    };
    // Both feeds are emptied before launch, so that the first fetch already finds nothing to list.
    backend.setFeed(QStringLiteral("faq"), QStringLiteral("en"), {});
    backend.setFeed(QStringLiteral("top-sites"), QStringLiteral("en"), {});
    launch();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        ASSERT_TRUE(goTo(QString::fromLatin1(c.location), QString::fromLatin1(c.emptyText)));
        EXPECT_EQ(prop(QString::fromLatin1(c.emptyText), QStringLiteral("text")).toString(), builtInText(QStringLiteral("empty_content")));
        EXPECT_EQ(feedRequests(QString::fromLatin1(c.feed)), 1);
        // Opened again, the fresh list is not fetched; the button fetches it.
        ASSERT_TRUE(goTo(QString::fromLatin1(c.location), QString::fromLatin1(c.refresh)));
        // A total still at 1 shows that the second visit was served from the list already held.
        EXPECT_EQ(feedRequests(QString::fromLatin1(c.feed)), 1);
        ASSERT_TRUE(click(QString::fromLatin1(c.refresh)));
        EXPECT_TRUE(test::waitUntil([&] { return feedRequests(QString::fromLatin1(c.feed)) == 2; }));
        // The feed is still empty after the second fetch, so the button has to be offered again.
        EXPECT_TRUE(test::waitUntil([&] { return shown(QString::fromLatin1(c.refresh)); }));
    }
}

} // namespace
