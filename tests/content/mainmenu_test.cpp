// The main menu page: the configured sizes, the groups and their dividers,
// the entries' titles and taps, and the entry that signs in or out.
#include "app/content/mainmenustate.h"
#include "app/ui/theme.h"
#include "settingsscreens.h"
#include "support/veskprocess.h"

#include <QSignalSpy>

using namespace vesk;
using namespace vesk::test;

namespace {

// Adds to the shared screen fixture helpers that apply configuration, make menu items and reduce
// built entries to plain lists. The base's SetUp has already waited for the built-in translations,
// so titles can be compared from the first line of a test.
class MainMenuTest : public SettingsScreens {
protected:
    void applyConfig(const QVariantMap &kv) { world->config.apply({{"const", QVariantMap{{"kv", kv}}}}); }
    // The title key is looked up from the route only when the caller gave no title, so an item
    // made with its own "title" keeps that text.
    static MenuItem item(const QString &route, QVariantMap more = {}) {
        more.insert("route", route);
        if (!more.contains("title")) more.insert("title", lookupMenuTitleKey(route));
        return more;
    }
    // Puts routes and dividers into one list, so a single comparison checks the order, the number
    // of entries and the places of the dividers.
    static QStringList shape(const std::vector<MenuEntry> &entries) {
        QStringList out;
        for (const MenuEntry &e : entries) out << (e.kind == MenuEntry::Kind::Divider ? QStringLiteral("|") : e.route);
        return out;
    }
    // Puts the user straight into the account holder instead of going through a sign-in page.
    void signIn() {
        User u = VeskProcess::accountFor("tok", "7");
        world->account.setCurrentUser(u);
    }
};

} // namespace

TEST_F(MainMenuTest, ConfiguredSizesReadAsNumbers) {
    struct Case {
        const char *name;
        std::optional<QString> value; // none: not configured
        double scale;
    } cases[] = {
        {"not configured", std::nullopt, 1},
        {"a number", "1.5", 1.5},
        {"not a number", "x", 1},
        {"empty", "", 1},
        {"negative", "-2", 0},
        {"not finite", "inf", 1},
        {"not a number either", "nan", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map each round: the first case must leave the three keys out altogether, which
        // is not the same as the empty text of a later case.
        QVariantMap kv;
        if (c.value) {
            kv.insert("menu_font_scale", *c.value);
            kv.insert("menu_region_margin", *c.value);
            kv.insert("menu_vertical_padding", *c.value);
        }
        applyConfig(kv);
        const MenuSizes sizes = MenuSizes::read(world->config);
        // Text that gives no finite number falls back to 1, while a negative number is raised to
        // 0: "-2" gives scale 0, and with it icon and title sizes of 0.
        EXPECT_EQ(sizes.scale, c.scale);
        // 24 and 20 are the sizes at scale 1, so "1.5" gives an icon of 36 and a title of 30.
        EXPECT_EQ(sizes.iconSize(), 24 * c.scale);
        EXPECT_EQ(sizes.titleSize(), 20 * c.scale);
        // The other two sizes have defaults of their own.
        const bool own = c.value && c.scale != 1;
        // Margin and padding take the configured number itself, not a multiple of a base: "1.5"
        // gives 1.5 for both. The scale can serve as the expected value because all three keys got
        // the same text. A scale of 1 marks the fallback rows here, so a row configured as "1"
        // would need an expectation of its own.
        EXPECT_EQ(sizes.regionMargin, own ? c.scale : 16);
        EXPECT_EQ(sizes.verticalPadding, own ? c.scale : 6);
    }
}

TEST_F(MainMenuTest, DividersStandOnlyBetweenGroupsWithEntries) {
    // An empty group must add neither an entry nor a divider: {a, none, b} gives one "|" between a
    // and b, not two.
    const MenuGroup a{item("account")}, b{item("faq"), item("about")}, none;
    struct Case {
        const char *name;
        QList<MenuGroup> groups;
        QStringList shape;
    } cases[] = {
        {"an empty group between two", {a, none, b}, {"account", "|", "faq", "about"}},
        {"empty groups first and last", {none, a, b, none}, {"account", "|", "faq", "about"}},
        {"one group", {b}, {"faq", "about"}},
        {"only empty groups", {none, none}, {}},
        {"nothing", {}, {}},
    };
    MenuSizes sizes;
    // 30 differs from the 16 read when nothing is configured, so the height check below shows that
    // dividers take the margin passed in.
    sizes.regionMargin = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MenuEntry> entries = buildMenuItems(c.groups, sizes, world->l10n);
        EXPECT_EQ(shape(entries), c.shape);
        // For a row without dividers this loop checks nothing; the shape above is what shows that
        // none was built.
        for (const MenuEntry &e : entries)
            if (e.kind == MenuEntry::Kind::Divider) {
                EXPECT_EQ(e.dividerHeight, 30);
            }
    }
}

TEST_F(MainMenuTest, EntriesShowTranslatedOrPlainTitlesInTheirSizesAndColours) {
    MenuSizes sizes;
    // Doubles the base sizes, so titles go from 20 to 40 and icons from 24 to 48.
    sizes.scale = 2;
    sizes.verticalPadding = 9;
    const QColor red(0xFF, 0, 0);
    // The first item leaves everything to the defaults, the second sets its own title, size and
    // colour, and the third is marked as having no valid route.
    const MenuGroup group{
        item("faq"),
        item("website", {{"title", "Our {{lang}} site"}, {"font_size", 31.0}, {"color", red}, {"valid_route", true}}),
        item("about", {{"valid_route", false}}),
    };
    const std::vector<MenuEntry> entries = buildMenuItems({group}, sizes, world->l10n);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "FAQ"); // a key of the table
    EXPECT_EQ(entries[0].titleSize, 40);
    EXPECT_EQ(entries[0].iconSize, 48);
    EXPECT_EQ(entries[0].verticalPadding, 9);
    EXPECT_EQ(entries[0].color, QColor::fromRgba(Theme::kBrand));
    // An item that says nothing of valid_route can be tapped; the third item, with an explicit
    // false, cannot.
    EXPECT_TRUE(entries[0].tappable);
    EXPECT_EQ(entries[1].title, "Our en site"); // not a key: the title itself, filled
    // An item's own font_size is used as it stands, not scaled: 31 rather than 62. Its icon still
    // follows the scale.
    EXPECT_EQ(entries[1].titleSize, 31);
    EXPECT_EQ(entries[1].iconSize, 48);
    EXPECT_EQ(entries[1].color, red);
    EXPECT_TRUE(entries[1].tappable);
    EXPECT_FALSE(entries[2].tappable);
}

TEST_F(MainMenuTest, TapsOpenTheirRouteInTheMenusPlaceExceptInertOnes) {
    // Two groups of one entry each make three rows: "about" at 0, the divider at 1 and "faq" at 2.
    applyConfig({{"menu_regions", R"([[{"route":"about","valid_route":false}],[{"route":"faq"}]])"}});
    runTask(world->menus.loadMainMenuGroups(world->config.value("menu_regions")));
    MainMenuState menu(deps());
    ASSERT_EQ(menu.entries()->rowCount(), 3);
    menu.openEntry(0); // drawn, but inert
    menu.openEntry(1); // the divider
    menu.openEntry(7); // no such row
    EXPECT_TRUE(navigator.opened.isEmpty());
    menu.openEntry(2);
    ASSERT_EQ(navigator.opened, QStringList{"faq"});
    // The opened page takes the menu's place instead of being stacked on it, and the origin tells
    // the navigator that the route came from the configuration.
    EXPECT_TRUE(navigator.options.constLast().replace);
    EXPECT_EQ(navigator.options.constLast().origin, UrlOrigin::Config);

    menu.openSignIn();
    EXPECT_EQ(navigator.opened.constLast(), "login");
    EXPECT_TRUE(navigator.options.constLast().replace);
}

TEST_F(MainMenuTest, TheBottomEntryFollowsTheAccountAtOnce) {
    world.useHost("http://127.0.0.1:9"); // signing out needs a settled host
    signIn();
    MainMenuState menu(deps());
    EXPECT_EQ(menu.signInRoute(), "logout");
    EXPECT_EQ(menu.signInTitle(), "Sign Out");
    EXPECT_EQ(menu.signInIcon(), lookupMenuIcon("logout").toMap().value("codePoint").toInt());
    // Attached after the signed-in checks, so it counts only the signals raised by signing out.
    QSignalSpy redrawn(&menu, &MainMenuState::changed);
    runTask(world->account.signOut(true));
    // The exact number of signals does not matter, only that the page is told to redraw.
    EXPECT_GE(redrawn.count(), 1);
    EXPECT_EQ(menu.signInRoute(), "login");
    EXPECT_EQ(menu.signInTitle(), "Sign In");
    EXPECT_EQ(menu.signInIcon(), lookupMenuIcon("login").toMap().value("codePoint").toInt());
}

TEST_F(MainMenuTest, TheBottomEntryKeepsItsOpeningSizesWhileTheListFollowsTheConfiguration) {
    applyConfig({{"menu_font_scale", "2"}});
    MainMenuState menu(deps());
    EXPECT_EQ(menu.iconSize(), 48);
    EXPECT_EQ(menu.titleSize(), 40);
    EXPECT_EQ(menu.entries()->entries().front().iconSize, 48);
    // Applied while the page is open: the list's icons go to 24 * 3 = 72, but the page's own icon
    // size stays at the 48 it had when it was built.
    applyConfig({{"menu_font_scale", "3"}});
    EXPECT_EQ(menu.entries()->entries().front().iconSize, 72);
    EXPECT_EQ(menu.iconSize(), 48);
}

TEST_F(MainMenuTest, TheBrandPictureIsResolvedForTheTitle) {
    MainMenuState menu(deps());
    // The picture is looked up in the background, so the source can still be empty right after the
    // page is built.
    ASSERT_TRUE(waitUntil([&] { return !menu.brandSource().isEmpty(); }));
    // No picture for the language: the brand's own.
    EXPECT_EQ(menu.brandSource(), "qrc:/assets/images/alias/marvet/brand.png");
}
