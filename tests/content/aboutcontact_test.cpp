// The about and contact screens' states over the root's services, with the
// window's navigation recorded.
#include "app/content/aboutstate.h"
#include "app/content/contactstate.h"
#include "app/content/menus.h"
#include "backend/recordingnavigator.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Gives each test its own root and a navigator that records routes. The screen states are local to
// the test bodies, so they are destroyed before the services passed to them.
class AboutContactTest : public ::testing::Test {
protected:
    // Both screens take the same set, and the nested diagnostics get the same navigator, so
    // whatever opens a route is recorded in one place.
    AboutScreenDeps deps() {
        CompositionRoot &r = *world;
        return AboutScreenDeps{r.brand, r.context, r.l10n, r.config, r.account, r.menus, navigator, r.updates, r.analytics,
                               DiagnosticsDeps{r.hosts, r.discovery, r.api, r.config, r.context, r.secure, r.prefs, r.tunnel,
                                               r.dialogs, navigator, r.urls, r.l10n, r.reload, *world.share, r.snackBar, r.errors},
                               r.errors};
    }
    // Wraps plain keys in the const/kv nesting in which the configuration expects them.
    void applyConfig(const QVariantMap &kv) { world->config.apply({{"const", QVariantMap{{"kv", kv}}}}); }
    // The text is inserted as one role and is not split; an empty text leaves the user without
    // roles.
    void signIn(const QString &roles) {
        User u;
        u.data = {{"status", "ok"}};
        u.uid = "42";
        u.name = "a@b.c";
        u.token = "tok";
        u.type = "vip";
        if (!roles.isEmpty()) u.roles.insert(roles);
        world->account.setCurrentUser(u);
        // As a sign-in or a status refresh announces it.
        emit world->account.changed();
    }

    TestRoot world;
    RecordingNavigator navigator;
};

} // namespace

TEST(ContactGrid, RemoteSizesFallBackOnTextAndStopAtZero) {
    TestRoot world;
    // A negative number is held at 0, while text that is no number and an absent key both give 120
    // and 30. A cell is its tile plus 30, so 80.5 gives 110.5.
    const struct {
        const char *width, *padding;
        double tileWidth, cellWidth, rowSpacing;
    } cases[] = {
        {"-5", "-1", 0, 30, 0},
        {"abc", "x", 120, 150, 30},
        {nullptr, nullptr, 120, 150, 30},
        {"80.5", "12", 80.5, 110.5, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width ? c.width : "absent");
        QVariantMap kv;
        // A null entry leaves the key out altogether, which is a different case from text that
        // cannot be read.
        if (c.width) kv.insert("contact_menu_width", c.width);
        if (c.padding) kv.insert("contact_menu_vertical_padding", c.padding);
        world->config.apply({{"const", QVariantMap{{"kv", kv}}}});
        const ContactGridSizes sizes = readContactGridSizes(world->config);
        EXPECT_EQ(sizes.tileWidth, c.tileWidth);
        EXPECT_EQ(sizes.cellWidth(), c.cellWidth);
        EXPECT_EQ(sizes.rowSpacing, c.rowSpacing);
    }
}

TEST(ContactGrid, CellsSpreadEvenlyOverEachRow) {
    // The free width is shared by one gap more than there are columns, since the outer edges get a
    // gap too.
    const struct {
        double tileWidth, available;
        int columns;
        double spacing;
    } cases[] = {
        {120, 380, 2, 26},  // (380 - 2 x 150) / 3, in whole pixels
        {120, 100, 1, 0},   // a cell wider than the row still takes a row
        {0, 380, 12, 1},    // fillers of 30: (380 - 360) / 13
        {120, 450, 3, 0},   // an exact fit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.available);
        const ContactGridSizes sizes{c.tileWidth, 30};
        EXPECT_EQ(sizes.columns(c.available), c.columns);
        EXPECT_EQ(sizes.columnSpacing(c.available), c.spacing);
        // Cells and gaps together must fit the row: 2 x 150 + 3 x 26 = 378 of 380. The maximum
        // covers a single cell wider than the row, 150 against 100.
        EXPECT_LE(c.columns * sizes.cellWidth() + (c.columns + 1) * c.spacing, std::max(c.available, sizes.cellWidth()));
    }
}

TEST_F(AboutContactTest, TilesShowTheMenuAndOnlyValidRoutesOpen) {
    const QVariantMap plain{{"route", "faq"}, {"title", "menu_faq"}, {"icon", QVariantMap{{"codePoint", 0xF0B0}, {"mirrored", true}}},
                            {"color", QColor(Qt::red)}, {"font_size", 14.0}};
    const ContactTile faq = buildContactTile(plain, world->l10n, world->context);
    EXPECT_EQ(faq.title, world->l10n.translate("menu_faq"));
    EXPECT_EQ(faq.codePoint, 0xF0B0);
    EXPECT_TRUE(faq.mirrored);
    EXPECT_EQ(faq.color, QColor(Qt::red));
    EXPECT_EQ(faq.fontSize, 14.0);
    EXPECT_TRUE(faq.tappable);

    // Colour and size are absent, so the brand colour and 16 apply. The first tile has no
    // valid_route and can be tapped; only an explicit false prevents it.
    const ContactTile odd = buildContactTile({{"route", "x"}, {"title", "Write to {{app}}"}, {"valid_route", false}}, world->l10n,
                                             world->context);
    EXPECT_EQ(odd.title, "Write to " + world->context.app());
    EXPECT_EQ(odd.color, QColor::fromRgba(Theme::kBrand));
    EXPECT_EQ(odd.fontSize, 16.0);
    EXPECT_FALSE(odd.tappable);

    // The page's tiles follow the contact menu; a tap opens its route.
    runTask(world->menus.loadContactMenus(QStringLiteral("[{\"route\":\"faq\"},{\"route\":\"backupDomain\"}]")));
    ContactState contact(deps());
    ASSERT_EQ(contact.tiles()->rowCount(), 2);
    // The menu entry gives just a route, so the title comes from the app's own texts.
    EXPECT_EQ(contact.tiles()->tiles().at(1).title, world->l10n.translate("backup_domain"));
    contact.openTile(1);
    // There are two tiles, so index 7 has to be ignored without adding a route.
    contact.openTile(7);
    EXPECT_EQ(navigator.opened, QStringList{"backupDomain"});

    runTask(world->menus.loadContactMenus(QStringLiteral("[{\"route\":\"faq\"}]")));
    // The state built earlier follows the reloaded menu; it is not created again.
    EXPECT_EQ(contact.tiles()->rowCount(), 1);
}

TEST_F(AboutContactTest, AboutShowsTheUpdateButtonUnlessInReviewAndDiagnosticsOnlyToAdministrators) {
    AboutState about(deps());
    EXPECT_EQ(about.version(), world->context.version().value_or(QString()));
    EXPECT_TRUE(about.updateButtonShown());
    // The switch is JSON held in a text value. It takes effect on the existing state, so the
    // button disappears while the screen is open.
    applyConfig({{"app_review_switch", "{\"status\":\"on\",\"seo\":\"all\"}"}});
    EXPECT_FALSE(about.updateButtonShown());

    EXPECT_EQ(about.diagnostics(), nullptr);
    // Having some role is not enough; diagnostics appear only for "admin".
    signIn("tester");
    EXPECT_EQ(about.diagnostics(), nullptr);
    signIn("admin");
    EXPECT_NE(about.diagnostics(), nullptr);
    // As in signIn(), the user is set first and the change announced after, so listeners already
    // find the new state. The diagnostics must then go away again.
    world->account.setCurrentUser(std::nullopt);
    emit world->account.changed();
    EXPECT_EQ(about.diagnostics(), nullptr);

    // The logo: the brand's, as a resource the view can show.
    EXPECT_TRUE(waitUntil([&] { return !about.logo().isEmpty(); }));
    // Checked only after the wait above, because the logo may still be empty when the state is
    // built.
    EXPECT_TRUE(about.logo().startsWith("qrc:/assets/images/")) << about.logo().toStdString();
}
