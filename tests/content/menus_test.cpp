#include "app/content/menus.h"
#include "app/shell/navdeps.h"
#include "fakes/fakeurllauncher.h"
#include "support/asynctest.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <QColor>

using namespace vesk;
using namespace vesk::test;

namespace {
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        NavDeps::reset();
        NavDeps::instance().appVersion = [] { return QStringLiteral("2.3.0"); };
        launcher = std::make_shared<FakeUrlLauncher>();
        UrlLauncher::setInstance(launcher);
        resetMenusForTest();
    }
    void TearDown() override {
        UrlLauncher::setInstance(nullptr);
        NavDeps::reset();
        resetMenusForTest();
    }
    static QStringList routes(const QList<MenuItem> &items) {
        QStringList out;
        for (const auto &i : items) out << i.value("route").toString();
        return out;
    }
    std::shared_ptr<FakeUrlLauncher> launcher;
};
} // namespace

TEST_F(MenusTest, BuiltInListsWithoutConfiguration) {
    setNavConfig({{"contact_telegram", "tg://resolve?domain=x"}, {"live_chat_link", "file:///etc/passwd"}});
    runTask(loadAppBarMenus(std::nullopt));
    runTask(loadMainMenuGroups(std::nullopt));
    runTask(loadContactMenus(std::nullopt));
    EXPECT_TRUE(appBarMenus().isEmpty());
    const auto groups = mainMenuGroups();
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(routes(groups.at(1)), (QStringList{"store", "redeem"}));
    NavDeps::instance().appReviewSwitch = [] { return true; };
    EXPECT_EQ(routes(mainMenuGroups().at(1)), (QStringList{"store"}));
    // Only contact links the desktop can open stay; a file link never does.
    EXPECT_EQ(routes(contactMenus()), (QStringList{"notice", "faq", "tg://resolve?domain=x", "backupDomain"}));
}

TEST_F(MenusTest, EntriesAreFilteredByShapeAudienceAndVersion) {
    NavDeps::instance().userType = [] { return std::optional<QString>("free_purchased"); };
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
        runTask(loadAppBarMenus(QString("[%1]").arg(c.entry)));
        EXPECT_EQ(appBarMenus().size(), c.kept ? 1 : 0);
    }
    runTask(loadAppBarMenus(QString(R"([{"route":"https://example.org/x"}])")));
    EXPECT_EQ(appBarMenus().at(0).value("icon").toMap().value("codePoint").toInt(), kGlyphLink);
}

TEST_F(MenusTest, MalformedConfigurationFallsBackToBuiltIns) {
    for (const char *text : {"{}", "not json", "[[], [1]]", "\"x\""}) {
        SCOPED_TRACE(text);
        runTask(loadMainMenuGroups(QString(text)));
        EXPECT_EQ(mainMenuGroups().size(), 4);
        runTask(loadAppBarMenus(QString(text)));
        EXPECT_TRUE(appBarMenus().isEmpty());
    }
    // A group that is not an array is an empty group, and empty groups are dropped.
    runTask(loadMainMenuGroups(QString("[1]")));
    EXPECT_TRUE(mainMenuGroups().isEmpty());
    runTask(loadMainMenuGroups(QString(R"([[], [{"route":"faq"}]])")));
    ASSERT_EQ(mainMenuGroups().size(), 1);
    EXPECT_EQ(routes(mainMenuGroups().at(0)), (QStringList{"faq"}));
}

TEST_F(MenusTest, NormalisedFields) {
    MenuItem green{{"route", "faq"}, {"color", "0xFF00FF00"}, {"font_size", "18"}, {"icon", "58805"}};
    normaliseMenuItem(green);
    EXPECT_EQ(green.value("color").value<QColor>(), QColor::fromRgba(0xFF00FF00));
    EXPECT_EQ(green.value("font_size").toDouble(), 18.0);
    EXPECT_EQ(green.value("icon").toMap().value("codePoint").toInt(), 0xE5B5);
    EXPECT_EQ(green.value("title"), "menu_faq");
    MenuItem word{{"route", "faq"}, {"color", "green"}, {"font_size", "big"}, {"icon", "nosuch"}};
    normaliseMenuItem(word);
    EXPECT_FALSE(word.contains("color"));
    EXPECT_FALSE(word.contains("font_size"));
    EXPECT_EQ(word.value("icon").toMap().value("codePoint").toInt(), 0xF0B0);
}

TEST_F(MenusTest, AnOlderLoaderNeverOverwritesANewerOne) {
    // The older run waits on a link check; the newer one needs none.
    struct SlowLauncher : FakeUrlLauncher {
        QCoro::Task<bool> canLaunch(const QUrl &url) override {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            co_return schemes.contains(url.scheme());
        }
    };
    UrlLauncher::setInstance(std::make_shared<SlowLauncher>());
    auto older = loadAppBarMenus(QString(R"([{"route":"https://old.example"}])"));
    runTask(loadAppBarMenus(QString(R"([{"route":"faq"}])")));
    runTask(std::move(older));
    EXPECT_EQ(routes(appBarMenus()), (QStringList{"faq"}));
}
