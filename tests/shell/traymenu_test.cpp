#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::runTask;

namespace {
QStringList labels() {
    QStringList out;
    for (const auto &i : TrayMenu::instance().items())
        out << (i.kind == TrayMenu::Item::Kind::Separator ? QStringLiteral("-") : i.label);
    return out;
}

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(WindowManager::instance().ensureInitialized());
        TrayMenu::instance().setTranslator(nullptr);
        TrayMenu::instance().setTunnelUp(nullptr);
        TrayMenu::instance().setStatusRegion(nullptr);
        TrayMenu::instance().setUp();
    }
};

QString fakeTranslate(const QString &key, const QVariantMap &params) {
    if (key == "tray_status_connected") return "Connected: " + params.value("region").toString();
    return "T(" + key + ")";
}
} // namespace

TEST_F(TrayMenuTest, StartupMenuStaysUntilTranslationsExist) {
    EXPECT_EQ(labels(), (QStringList{"Hide", "-", "Quit"}));
    runTask(TrayMenu::instance().refreshTrayMenu()); // no user interface yet: nothing changes
    EXPECT_EQ(labels(), (QStringList{"Hide", "-", "Quit"}));
}

TEST_F(TrayMenuTest, RebuiltMenuFollowsWindowVisibilityAndTunnelState) {
    auto &tray = TrayMenu::instance();
    tray.setTranslator(fakeTranslate);
    bool up = false;
    tray.setTunnelUp([&] { return up; });
    tray.setStatusRegion([] { return QStringLiteral("Japan"); });

    struct Case { const char *name; bool visible; bool up; QStringList expected; };
    const Case cases[] = {
        {"hidden, down", false, false, {"T(tray_status_disconnected)", "-", "T(tray_show)", "-", "T(tray_quit)"}},
        {"shown, down", true, false, {"T(tray_status_disconnected)", "-", "T(tray_show)", "T(tray_hide)", "-", "T(tray_quit)"}},
        {"shown, up", true, true, {"Connected: Japan", "-", "T(tray_show)", "T(tray_hide)", "-", "T(tray_quit)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.visible) WindowManager::instance().show(); else WindowManager::instance().hide();
        up = c.up;
        runTask(tray.refreshTrayMenu());
        EXPECT_EQ(labels(), c.expected);
        EXPECT_TRUE(tray.items().first().disabled) << "the status line is not clickable";
    }
    WindowManager::instance().hide();
}

TEST_F(TrayMenuTest, ActivateRunsOnlyEnabledItems) {
    auto &tray = TrayMenu::instance();
    tray.setTranslator(fakeTranslate);
    WindowManager::instance().show();
    runTask(tray.refreshTrayMenu());
    EXPECT_FALSE(tray.activate("T(tray_status_disconnected)"));
    EXPECT_TRUE(tray.activate("T(tray_hide)"));
    EXPECT_FALSE(WindowManager::instance().isVisible());
    EXPECT_FALSE(tray.activate("no such item"));
}
