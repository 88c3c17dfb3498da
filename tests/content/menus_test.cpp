/*
 * Checks how configured JSON or the built-in lists become the menu entries that are shown. A test
 * sets the configuration, and where it matters the user, then runs a loader to its end and reads
 * the list back, mostly reduced to routes. What passes depends on state shared through the
 * fixture: the configuration, the account and the fixed program version. Single items also go
 * straight through the normalising step, and the last test lets two loads overlap.
 */
#include "app/content/menus.h"
#include "app/ui/materialicons.h"
#include "fakes/fakeurllauncher.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <QColor>

using namespace vesk;
using namespace vesk::test;

namespace {
// The menus over the root's configuration, account holder and URL opening,
// for a build of version 2.3.0 (the version rules below are written for it).
class MenusTest : public ::testing::Test {
protected:
    // Keeps the order of the items, so a comparison checks their sequence as well as which of them
    // are left.
    static QStringList routes(const QList<MenuItem> &items) {
        QStringList out;
        for (const auto &i : items) out << i.value("route").toString();
        return out;
    }
    // The configuration's "const"."kv" values, as an applied answer sets them.
    void applyConfig(const QVariantMap &kv) { world->config.apply({{"const", QVariantMap{{"kv", kv}}}}); }
    // The user data holds a status and no plan time. With the type "free" the account then reports
    // "free_purchased", the tag that the audience rules are tested against.
    void signInAs(const QString &type) {
        User u;
        u.data = {{"status", "ok"}};
        u.uid = "42";
        u.name = "a@b.c";
        u.token = "tok";
        u.type = type;
        world->account.setCurrentUser(u);
    }

    // Must stay the first member: context and menus are built from it, and members are created in
    // order of declaration and destroyed in reverse.
    TestRoot world;
    AppContext context{world->prefs, PackageInfo{"Vesk", "com.lumoviq.app", "2.3.0", "1"}, world.device, world->user};
    // Separate from the root's own menus, because these have to see the context with the fixed
    // version.
    Menus menus{MenusDeps{world->config, context, world->account, world->urls, world->errors}};
};
} // namespace

TEST_F(MenusTest, BuiltInListsWithoutConfiguration) {
    const QVariantMap links{{"contact_telegram", "tg://resolve?domain=x"}, {"live_chat_link", "file:///etc/passwd"},
                            {"contact_website", "https://web.example/contact"}};
    applyConfig(links);
    // std::nullopt stands for nothing configured. The app bar then stays empty, while the main
    // menu and the contact page fall back to built-in lists.
    runTask(menus.loadAppBarMenus(std::nullopt));
    runTask(menus.loadMainMenuGroups(std::nullopt));
    runTask(menus.loadContactMenus(std::nullopt));
    EXPECT_TRUE(menus.appBarMenus().isEmpty());
    const auto groups = menus.mainMenuGroups();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(routes(groups.at(1)), (QStringList{"store", "redeem"}));
    // Starts from the same links, so they are still configured for the contact check at the end,
    // whatever a second apply does with keys left out.
    QVariantMap underReview = links;
    underReview.insert("app_review_switch", R"({"status":"on","macos":"all"})");
    applyConfig(underReview);
    // Makes sure the switch is really on before the list is judged; otherwise a switch that was
    // not read would look like a wrong menu.
    ASSERT_TRUE(world->config.appReviewSwitch());
    // No loader runs again here: "redeem" leaves the built-in group as soon as the configuration
    // with the switch is applied.
    EXPECT_EQ(routes(menus.mainMenuGroups().at(1)), (QStringList{"store"}));
    // Only web and mail links leave the application: a file or a chat
    // application's link never shows.
    EXPECT_EQ(routes(menus.contactMenus()), (QStringList{"notice", "faq", "https://web.example/contact", "backupDomain"}));
}

TEST_F(MenusTest, EntriesAreFilteredByShapeAudienceAndVersion) {
    signInAs("free"); // no plan time and purchased before: "free_purchased"
    // The rows that name "free_purchased" rest on this derived type, so the table is not run if it
    // comes out differently.
    ASSERT_EQ(world->account.userType(), "free_purchased");
    // Missing version parts count as zero: for 2.3.0 both a minimum and a maximum of "2.3" keep
    // the entry, while a minimum of "2.3.1" or a maximum of "2.2.9" drops it. Audience tags ignore
    // case, may be one text or a list, and include the platform's name.
    struct Case {
        const char *entry;
        bool kept;
    } cases[] = {
        {R"({"route":"faq"})", true},
        {R"({"route":"menu"})", false},
        {R"({"route":"faq","title":""})", false},
        {R"({"route":"faq","exclude":"macos"})", false},
        {R"({"route":"faq","include":"loggedin"})", true},
        {R"({"route":"faq","include":["loggedout"]})", false},
        {R"({"route":"faq","include":"Free_Purchased"})", true},
        {R"({"route":"faq","min_version":"2.3"})", true},
        {R"({"route":"faq","min_version":"2.3.1"})", false},
        {R"({"route":"faq","max_version":"2.2.9"})", false},
        {R"({"route":"faq","max_version":"2.3"})", true},
        {R"({"route":"unknownThing"})", false},           // no icon and not a link the desktop opens
        {R"({"route":"https://example.org/x"})", true},   // a link gets the link icon
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // Each load replaces the list of the one before, so the size is 1 or 0 for the row at hand
        // and never adds up.
        runTask(menus.loadAppBarMenus(QString("[%1]").arg(c.entry)));
        EXPECT_EQ(menus.appBarMenus().size(), c.kept ? 1 : 0);
    }
    // Loaded again because the table checks only whether an entry is kept, not which icon it was
    // given.
    runTask(menus.loadAppBarMenus(QString(R"([{"route":"https://example.org/x"}])")));
    EXPECT_EQ(menus.appBarMenus().at(0).value("icon").toMap().value("codePoint").toInt(), MaterialIcon::Link);
}

TEST_F(MenusTest, MalformedConfigurationFallsBackToBuiltIns) {
    // In the third text the second group holds a number where an entry should be, and that voids
    // the whole configuration. For the app bar the same text is a list of arrays instead of
    // entries, which is just as unusable.
    for (const char *text : {"{}", "not json", "[[], [1]]", "\"x\""}) {
        SCOPED_TRACE(text);
        runTask(menus.loadMainMenuGroups(QString(text)));
        EXPECT_EQ(menus.mainMenuGroups().size(), 4);
        runTask(menus.loadAppBarMenus(QString(text)));
        EXPECT_TRUE(menus.appBarMenus().isEmpty());
    }
    // A group that is not an array is an empty group, and empty groups are dropped.
    runTask(menus.loadMainMenuGroups(QString("[1]")));
    // An empty menu is not the fallback: the text was a proper list, so the four built-in groups
    // do not come back.
    EXPECT_TRUE(menus.mainMenuGroups().isEmpty());
    runTask(menus.loadMainMenuGroups(QString(R"([[], [{"route":"faq"}]])")));
    ASSERT_EQ(menus.mainMenuGroups().size(), 1);
    EXPECT_EQ(routes(menus.mainMenuGroups().at(0)), (QStringList{"faq"}));
}

TEST_F(MenusTest, NormalisedFields) {
    // Numbers may be configured as texts: the colour as hexadecimal with the alpha first, the icon
    // as a decimal code point. A configured icon wins over the one that belongs to the route.
    MenuItem green{{"route", "faq"}, {"color", "0xFF00FF00"}, {"font_size", "18"}, {"icon", "58805"}};
    menus.normaliseMenuItem(green);
    EXPECT_EQ(green.value("color").value<QColor>(), QColor::fromRgba(0xFF00FF00));
    EXPECT_EQ(green.value("font_size").toDouble(), 18.0);
    EXPECT_EQ(green.value("icon").toMap().value("codePoint").toInt(), MaterialIcon::RecheckHosts);
    EXPECT_EQ(green.value("title"), "menu_faq");
    // A colour or size that cannot be read is removed from the item, so readers find it absent
    // rather than as odd text. An unknown icon name gives way to the route's own icon.
    MenuItem word{{"route", "faq"}, {"color", "green"}, {"font_size", "big"}, {"icon", "nosuch"}};
    menus.normaliseMenuItem(word);
    EXPECT_FALSE(word.contains("color"));
    EXPECT_FALSE(word.contains("font_size"));
    EXPECT_EQ(word.value("icon").toMap().value("codePoint").toInt(), MaterialIcon::Faq);
}

TEST_F(MenusTest, AnOlderLoaderNeverOverwritesANewerOne) {
    // The older run waits on a link check; the newer one needs none.
    struct SlowLauncher : FakeUrlLauncher {
        // Suspends for 100 ms, so the older load is still waiting when the newer one has finished.
        QCoro::Task<bool> canLaunch(const QUrl &url) override {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            co_return schemes.contains(url.scheme());
        }
    };
    // The launcher, the opener and the menus are declared in this order so that each outlives the
    // ones built on it.
    SlowLauncher slow;
    UrlOpener urls(slow, world->analytics, context, world->navigator, world->serviceHosts, world->errors);
    Menus slowMenus(MenusDeps{world->config, context, world->account, urls, world->errors});
    // A QCoro task begins to run when it is called, not when it is awaited, so this load is
    // already at its link check when the next line starts the newer one.
    auto older = slowMenus.loadAppBarMenus(QString(R"([{"route":"https://old.example"}])"));
    runTask(slowMenus.loadAppBarMenus(QString(R"([{"route":"faq"}])")));
    // The older load has to finish before the list is checked, since only then has it had its
    // chance to overwrite it. It must not outlive slowMenus either.
    runTask(std::move(older));
    EXPECT_EQ(routes(slowMenus.appBarMenus()), (QStringList{"faq"}));
}
