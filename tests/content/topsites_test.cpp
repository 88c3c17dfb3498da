// The recommended-sites screen and dialog, and the FAQ page, over the root's
// services and the simulated backend: switches, the dialog's countdown,
// opening a question from the route's title, and the links they open.
#include "app/content/contentlists.h"
#include "app/content/faqstate.h"
#include "app/content/topsitesdialog.h"
#include "app/content/topsitesstate.h"
#include "support/backendtest.h"
#include "support/signedinuser.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {

// Runs the screens against a simulated backend with a fixed feed of four sites, and tests refer to
// them by position: 0 has two links, 1 has none, 2 has a placeholder in a link to a foreign host
// and 3 points to a local file.
class ContentScreens : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        // Set before any screen is built, because a screen starts its refresh when it is created.
        // One field_links text can hold several addresses, separated by "|".
        sim->setFeed("top-sites", "en",
                     QJsonArray{QJsonObject{{"title", "A"}, {"field_links", "https://a.example/x|https://b.example"}},
                                QJsonObject{{"title", "No link"}},
                                QJsonObject{{"title", "Foreign"}, {"field_links", "https://evil.example/?t={{token}}"}},
                                QJsonObject{{"title", "Local file"}, {"field_links", "file:///etc/passwd"}}});
    }
    // Every refresh a screen started has ended before the backend goes.
    void settle(const TopSitesState &s) { ASSERT_TRUE(waitUntil([&] { return !s.loading(); })); }
    // A failed ASSERT in a helper leaves only the helper, so the calling test goes on after a
    // timeout here.
    void settle(const FaqState &s) { ASSERT_TRUE(waitUntil([&] { return !s.loading(); })); }
    // Flags reach analytics as 1 and 0.
    QList<int> eventValues(const QString &name) {
        QList<int> out;
        for (const auto &e : world->sink->events)
            if (e.name == name) out << e.params.value("value").toInt();
        return out;
    }
};

TEST_F(ContentScreens, TheDialogClosesOnTheThirtyFirstTickUnlessItStaysOpen) {
    // The last argument tells the dialog, true, from the page, false; only the dialog counts down.
    TopSitesState sites(root().contentScreenDeps(), true);
    settle(sites);
    QSignalSpy closing(&sites, &TopSitesState::closeRequested);
    EXPECT_TRUE(sites.countdownRunning());
    EXPECT_EQ(sites.secondsLeft(), 30);
    // Ticks are given by hand and no event loop runs in between, so the real timer cannot add any.
    // Thirty of them take the count from 30 to 0, and the next one, finding 0, asks to close.
    for (int i = 0; i < 30; ++i) sites.tick();
    EXPECT_EQ(sites.secondsLeft(), 0);
    EXPECT_EQ(closing.count(), 0);
    sites.tick();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(sites.countdownRunning());

    sites.setStayOpen(true);
    EXPECT_FALSE(sites.countdownRunning());
    EXPECT_EQ(root().prefs.boolValue("sitesStayOpen"), std::optional<bool>(true));
    sites.setStayOpen(false);
    EXPECT_TRUE(sites.countdownRunning());
    // Switching stay open off starts a full countdown again instead of going on from the 0 reached
    // above.
    EXPECT_EQ(sites.secondsLeft(), 30);
    EXPECT_EQ(eventValues("sites_stay_open"), (QList<int>{1, 0}));

    // A dialog opened with stay open on has no countdown; the page never has one.
    root().prefs.setValue("sitesStayOpen", true);
    // The preference is read while the dialog is being built: the next line sets it back to off,
    // and this dialog still has no countdown.
    TopSitesState staying(root().contentScreenDeps(), true);
    root().prefs.setValue("sitesStayOpen", false);
    TopSitesState page(root().contentScreenDeps(), false);
    EXPECT_FALSE(staying.countdownRunning());
    EXPECT_FALSE(page.countdownRunning());
    EXPECT_EQ(page.switchLabelKey(), QStringLiteral("not_show_sites_again_on_connect"));
    EXPECT_EQ(staying.switchLabelKey(), QStringLiteral("not_show_sites_again"));
    settle(staying);
    settle(page);
}

TEST_F(ContentScreens, TheDoNotShowSwitchIsOnExactlyWhenShowingOnConnectIsOff) {
    TopSitesState sites(root().contentScreenDeps(), false);
    settle(sites);
    EXPECT_TRUE(sites.showOnConnect());
    // The switch is the opposite of what is stored: "do not show" turned on writes
    // showSitesOnConnect as false.
    sites.setDoNotShow(true);
    EXPECT_FALSE(sites.showOnConnect());
    EXPECT_EQ(root().prefs.boolValue("showSitesOnConnect"), std::optional<bool>(false));
    sites.toggleDoNotShow(); // the label flips it back
    EXPECT_TRUE(sites.showOnConnect());
    sites.setDoNotShow(false);
    sites.setDoNotShow(QVariant());
    // The events carry the stored value, not the switch's: true sends 0, and the toggle back sends
    // 1. The last two calls send 1 each although nothing changes, and an invalid QVariant counts
    // as false.
    EXPECT_EQ(eventValues("show_sites_on_connect"), (QList<int>{0, 1, 1, 1}));
    root().prefs.setValue("showSitesOnConnect", false);
    TopSitesState again(root().contentScreenDeps(), false);
    EXPECT_FALSE(again.showOnConnect());
    settle(again);
}

TEST_F(ContentScreens, TheCountdownClosesItsOwnDialogNotTheOneOnTop) {
    // At 1 ms a tick the whole countdown takes a fraction of a second. It is set before open(), so
    // the dialog starts with it.
    root().sitesDialog.setCountdownTick(std::chrono::milliseconds(1));
    root().sitesDialog.open();
    ASSERT_NE(root().sitesDialog.current(), nullptr);
    ASSERT_EQ(root().dialogs.openIds().size(), 1);
    // Taken while the sites dialog is the only one open, so the identifier is surely its own.
    const int sitesId = root().dialogs.openIds().first();
    AppDialog other;
    other.title = QStringLiteral("Other");
    // Opened second so that it lies on top; a countdown that closed the topmost dialog would close
    // this one.
    const DialogHandle top = root().dialogs.open(other);
    ASSERT_TRUE(waitUntil([&] { return !root().dialogs.isOpen(sitesId); }));
    EXPECT_TRUE(top.isOpen());
    EXPECT_EQ(root().sitesDialog.current(), nullptr);
    top.close();
    // The dialog's state is gone and can no longer be asked whether it is loading, so the
    // request's own flag is awaited before the backend goes.
    ASSERT_TRUE(waitUntil([&] { return root().api.freshness().inFlightFlag("top_sites") == std::optional<bool>(false); }));
}

TEST_F(ContentScreens, TilesOpenOnlyTheirFirstLinkThroughTheUrlRules) {
    TopSitesState sites(root().contentScreenDeps(), false);
    settle(sites);
    ASSERT_EQ(sites.sites().size(), 4);
    EXPECT_FALSE(sites.sites().at(1).toMap().value("hasLink").toBool());
    // Signed in on purpose: without a token to fill in, the untouched {{token}} in the launched
    // address would prove nothing.
    root().account.setCurrentUser(signedInUser(QStringLiteral("vip"), QStringLiteral("tok-secret"), false));
    // Nothing without a link, no local file, and no identity value for a
    // host that is not the service's.
    sites.openSite(1);
    sites.openSite(3);
    sites.openSite(2);
    sites.openSite(0);
    // Links open in the background. Of the four taps only two may reach the launcher, and the
    // exact list below rules out any other address.
    ASSERT_TRUE(waitUntil([&] { return world->launcher->launched.size() == 2; }));
    EXPECT_EQ(world->launcher->launched, (QList<QUrl>{QUrl("https://evil.example/?t={{token}}"), QUrl("https://a.example/x")}));
    QStringList logged;
    for (const auto &e : world->sink->events)
        if (e.name == QLatin1String("launch_url_top_site")) logged << e.params.value("title").toString();
    // Only links that were really opened are logged, in the order of the taps.
    EXPECT_EQ(logged, (QStringList{"Foreign", "A"}));
}

TEST_F(ContentScreens, ALinkIntoAQuestionOpensItWhenTheFaqIsFetchedFirst) {
    // The page is built before any question has been fetched, so it must remember the title and
    // apply it when the list arrives. The title also differs from the question in case and lacks
    // its tags.
    FaqState faq(root().contentScreenDeps(), QStringLiteral("how do i connect?"), false);
    // Shows that no list was there yet, so it is the fetch that opens the question.
    EXPECT_TRUE(faq.empty());
    settle(faq);
    QStringList open;
    for (const FaqCategory &category : faq.shown())
        for (const FaqItemPtr &item : category.items)
            if (item->value("expanded").toBool()) open << item->value("title").toString();
    EXPECT_EQ(open, QStringList{"<p>How do I connect?</p>"});
}

TEST_F(ContentScreens, TheRoutesTitleOpensItsQuestionsAndLinksOpenTheirAddresses) {
    // Fetched beforehand, the other way round from the test above: each page finds the questions
    // when it is built.
    runTask(root().contentLists.refreshFaq());
    const struct {
        std::optional<QString> title;
        // With true, a part of the title is enough, so "how do" opens two questions. With false
        // the whole title must match and the same text opens none. Case and tags are ignored
        // either way.
        bool contain;
        QStringList open;
    } cases[] = {
        {QStringLiteral("HOW DO I CONNECT?"), false, {"<p>How do I connect?</p>"}},
        {QStringLiteral("how do"), true, {"<p>How do I connect?</p>", "How do I pay?"}},
        {QStringLiteral("how do"), false, {}},
        {std::nullopt, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.value_or("none").toStdString());
        FaqState faq(root().contentScreenDeps(), c.title, c.contain);
        QStringList open;
        for (const QVariant &category : faq.categories())
            for (const QVariant &item : category.toMap().value("items").toList())
                if (item.toMap().value("expanded").toBool()) open << item.toMap().value("title").toString();
        // Compared before settle(), so what is open comes from the list already there and not from
        // the page's own refresh.
        EXPECT_EQ(open, c.open);
        settle(faq);
    }
    FaqState faq(root().contentScreenDeps(), std::nullopt, false);
    settle(faq);
    faq.setExpanded(1, 0, true);
    EXPECT_TRUE(faq.shown().at(1).items.at(0)->value("expanded").toBool());
    const QVariantList items = faq.categories().at(0).toMap().value("items").toList();
    EXPECT_EQ(items.at(0).toMap().value("links").toList().size(), 2);
    EXPECT_EQ(items.at(1).toMap().value("content").toString(), QStringLiteral("<p>Pick another region.</p>"));
    // The broken "field_links" of the payment question gives no buttons.
    EXPECT_TRUE(faq.categories().at(1).toMap().value("items").toList().at(0).toMap().value("links").toList().isEmpty());
    // The numbers are category, question and link, counted from 0, so this opens the second of the
    // two links counted above.
    faq.openLink(0, 0, 1);
    ASSERT_TRUE(waitUntil([&] { return !world->launcher->launched.isEmpty(); }));
    EXPECT_EQ(world->launcher->launched, QList<QUrl>{QUrl("https://www.vesk.test/contact")});
    EXPECT_TRUE(world->sink->events.last().name == QLatin1String("launch_url_faq"));
}

} // namespace
