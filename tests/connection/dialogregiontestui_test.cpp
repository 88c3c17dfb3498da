#include "app/connection/dialogregiontestui.h"
#include "app/ui/dialogservice.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/materialicons.h"
#include "l10ntestsupport.h"
#include "support/testroot.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The root's region-test dialogs over its dialog service.
class DialogRegionTestUiTest : public ::testing::Test {
protected:
    // The built-in tables load in the background; the dialogs are checked against their texts.
    void SetUp() override {
        world->l10n.setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(waitForTables(world->l10n, QStringLiteral("region_no_server")));
    }
    void TearDown() override {
        for (int id : dialogs().openIds()) dialogs().close(id);
    }

    DialogService &dialogs() { return world->dialogs; }
    DialogRegionTestUi &ui() { return world->regionTestUi; }
    // The topmost open dialog's view description.
    QVariantMap topDialog() {
        const QVariantList all = dialogs().dialogs();
        return all.isEmpty() ? QVariantMap() : all.last().toMap();
    }

    TestRoot world;
};

} // namespace

TEST_F(DialogRegionTestUiTest, NotAllowedDialogsNameTheUsersTypeAndAnswerTheButton) {
    struct Case {
        const char *prefix;
        const char *userType;
        const char *title;
        const char *message;
    } cases[] = {
        {"vip_location_not_allowed", "free", "VIP Region", "This region is not available to free users. Upgrade to use it."},
        {"svip_location_not_allowed", "regular", "SVIP Region",
         "This region is not available to VIP users. Upgrade to SVIP to use it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        const AppDialog d = buildRegionNotAllowedDialog(world->l10n, QString::fromUtf8(c.prefix), QString::fromUtf8(c.userType));
        EXPECT_EQ(d.title.value_or(QString()), QString::fromUtf8(c.title));
        EXPECT_EQ(d.message.value_or(QString()), QString::fromUtf8(c.message));
        EXPECT_EQ(d.titleColor.value_or(QColor()).rgba(), 0xFFFBC02Du);
        EXPECT_EQ(d.icon.kind, DialogIcon::Kind::Glyph);
        EXPECT_EQ(d.icon.codePoint, MaterialIcon::NotAllowed);
        EXPECT_EQ(d.dismissText.value_or(QString()), QStringLiteral("Upgrade"));
    }

    // Pressing the button is what sends the user to the store; closing it otherwise is not.
    for (const bool press : {true, false}) {
        SCOPED_TRACE(press);
        auto shown = ui().showNotAllowed(QStringLiteral("vip_location_not_allowed"), QStringLiteral("free"));
        ASSERT_TRUE(waitUntil([&] { return !dialogs().dialogs().isEmpty(); }));
        const int id = topDialog().value(QStringLiteral("id")).toInt();
        if (press) dialogs().answer(QStringLiteral("Upgrade"));
        else dialogs().dismissRequested(id, true);
        EXPECT_EQ(runTask(std::move(shown)), press);
    }
}

TEST_F(DialogRegionTestUiTest, OnlyTheTestDialogsButtonCancelsTheTest) {
    int cancels = 0;

    // Neither escape nor a tap outside closes it; the button does, and cancels.
    ui().showTestDialog([&] { ++cancels; });
    QVariantMap view = topDialog();
    const int id = view.value(QStringLiteral("id")).toInt();
    dialogs().dismissRequested(id, true);
    dialogs().dismissRequested(id, false);
    EXPECT_TRUE(dialogs().isOpen(id));
    ASSERT_TRUE(dialogs().answer(QStringLiteral("Cancel")));
    EXPECT_TRUE(waitUntil([&] { return cancels == 1; }));

    // Closed by the test when it ends: no cancel.
    ui().showTestDialog([&] { ++cancels; });
    const int second = topDialog().value(QStringLiteral("id")).toInt();
    ui().closeTestDialog();
    EXPECT_FALSE(dialogs().isOpen(second));
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 1);
}

TEST_F(DialogRegionTestUiTest, NoServerDialogIsRedWithTheErrorPicture) {
    ui().showNoServer();
    const QVariantMap view = topDialog();
    EXPECT_EQ(view.value(QStringLiteral("title")).toString(), QStringLiteral("No server in this region answers right now."));
    const AppDialog d = buildRegionNoServerDialog(world->l10n);
    EXPECT_EQ(d.titleColor.value_or(QColor()).rgba(), 0xFFF44336u);
    EXPECT_EQ(d.icon.kind, DialogIcon::Kind::Image);
    // The picture is built in, so the dialog never shows a broken image.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + d.icon.image));
}
