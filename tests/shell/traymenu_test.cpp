#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#include "support/backendtest.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {
// The root's tray menu over its window, tunnel, node selection and texts;
// region names come from the simulated backend.
class TrayMenuTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        runTask(root().window.ensureInitialized());
        root().tray.setUp();
    }
    QStringList labels() {
        QStringList out;
        for (const auto &i : root().tray.items())
            out << (i.kind == TrayMenu::Item::Kind::Separator ? QStringLiteral("-") : i.label);
        return out;
    }
    // The user interface runs, with the English texts loaded.
    void translated() {
        LocalisationController &l10n = root().l10n;
        ASSERT_EQ(l10n.language(), QStringLiteral("en"));
        ASSERT_TRUE(test::waitUntil([&] { return l10n.tables().contains(QStringLiteral("en")); }));
        root().tray.setTranslated(true);
    }
};
} // namespace

TEST_F(TrayMenuTest, StartupMenuStaysUntilTranslationsExist) {
    EXPECT_EQ(labels(), (QStringList{"Hide", "-", "Quit"}));
    runTask(root().tray.refreshTrayMenu()); // no user interface yet: nothing changes
    EXPECT_EQ(labels(), (QStringList{"Hide", "-", "Quit"}));
}

TEST_F(TrayMenuTest, RebuiltMenuFollowsWindowVisibilityAndTunnelState) {
    startBackend();
    CompositionRoot &r = root();
    runTask(r.nodes.fetchRegionNames(std::nullopt, QStringLiteral("en"), true));
    r.nodes.setNodeSelection(NodeChoice{QStringLiteral("vip"), QStringLiteral("jp"), nullptr});
    translated();
    auto &tray = r.tray;

    struct Case { const char *name; bool visible; bool up; QStringList expected; };
    const Case cases[] = {
        {"hidden, down", false, false, {"Not connected", "-", "Show Window", "-", "Quit"}},
        {"shown, down", true, false, {"Not connected", "-", "Show Window", "Hide Window", "-", "Quit"}},
        {"shown, up", true, true, {"Connected: Japan", "-", "Show Window", "Hide Window", "-", "Quit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.visible) r.window.show(); else r.window.hide();
        r.tunnel.setTunneled(c.up);
        r.tunnel.setConnectionState(c.up ? 1 : 0);
        runTask(tray.refreshTrayMenu());
        EXPECT_EQ(labels(), c.expected);
        EXPECT_TRUE(tray.items().first().disabled) << "the status line is not clickable";
    }
    r.window.hide();
}

TEST_F(TrayMenuTest, ActivateRunsOnlyEnabledItems) {
    CompositionRoot &r = root();
    auto &tray = r.tray;
    translated();
    r.window.show();
    runTask(tray.refreshTrayMenu());
    EXPECT_FALSE(tray.activate("Not connected"));
    EXPECT_TRUE(tray.activate("Hide Window"));
    EXPECT_FALSE(r.window.isVisible());
    EXPECT_FALSE(tray.activate("no such item"));
}

// The icon is the brand's own; a clipboard source without pictures of its
// own, or an empty one, shows the built-in brand's icon, never a stand-in.
// Each case on a tray of its own: an icon a case before left would stand in
// for a fallback that found nothing.
TEST_F(TrayMenuTest, IconFollowsTheBrandAssetFallbacks) {
    CompositionRoot &r = root();
    struct Case { const char *source; bool up; const char *expected; };
    const Case cases[] = {
        {"marvet", false, "assets/images/alias/marvet/app_icon.png"},
        {"other", false, "assets/images/alias/marvet/app_icon.png"},
        {"", false, "assets/images/alias/marvet/app_icon.png"},
        {"other|marvet", true, "assets/images/alias/marvet/app_icon_check.png"},
        {"", true, "assets/images/alias/marvet/app_icon_check.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("source '") + c.source + (c.up ? "', up" : "', down"));
        r.context.setClipboardSource(QString::fromLatin1(c.source));
        r.tunnel.setTunneled(c.up);
        r.tunnel.setConnectionState(c.up ? 1 : 0);
        TrayMenu tray(nullptr, r.window, r.brand, r.l10n, r.tunnel, r.nodes, r.errors);
        tray.setUp();
        runTask(tray.updateTrayIcon());
        EXPECT_EQ(tray.iconPath(), QString::fromLatin1(c.expected));
    }
}
