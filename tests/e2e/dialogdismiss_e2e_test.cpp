// Dismissable dialogs of the real client close with no result on a real
// Escape key and on a real click beside them; the dialog below then takes
// the keys.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class DialogDismissE2e : public HomeE2e, public ::testing::WithParamInterface<bool> {
protected:
    bool escape() const { return GetParam(); }
    // A real Escape key, or a real click on the window beside the dialog;
    // whether the topmost dialog is still open afterwards.
    bool dismissTop() {
        const QJsonObject answer = send({{"cmd", "dismissDialog"}, {"escape", escape()}});
        EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
        return answer.value("value").toBool();
    }
    bool signedIn() { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }
    void openLink(const QString &url) { ASSERT_TRUE(send({{"cmd", "link"}, {"url", url}}).value("ok").toBool()); }
};

TEST_P(DialogDismissE2e, TheSignOutQuestionStackedNoticesAndTheBackupDomainCloseWithoutAResult) {
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));

    // The sign-out question of a link: closed without an answer, nobody signs out.
    openLink(QStringLiteral("/push?push=logout"));
    ASSERT_TRUE(waitForDialog(text("link_logout_title")));
    EXPECT_FALSE(dismissTop());
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_TRUE(signedIn());

    // Two notice lists, one over the other: the top one closes first, then
    // the one below, which took the keys back.
    openLink(QStringLiteral("/push?push=notice"));
    ASSERT_TRUE(waitForDialog(text("notice_contact_title")));
    const int lower = topDialog().value("id").toInt();
    openLink(QStringLiteral("/push?push=notice"));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 2; }));
    EXPECT_FALSE(dismissTop());
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_EQ(topDialog().value("id").toInt(), lower);
    EXPECT_FALSE(dismissTop());
    EXPECT_TRUE(dialogs().isEmpty());

    // The backup-domain dialog, a body of its own with no dismiss button.
    openLink(QStringLiteral("/push?push=backupDomain"));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().size() == 1; }));
    EXPECT_FALSE(topDialog().value("content").toString().isEmpty());
    EXPECT_FALSE(dismissTop());
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_TRUE(signedIn());
    vesk.quit();
}

INSTANTIATE_TEST_SUITE_P(EscapeOrOutside, DialogDismissE2e, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Escape" : "OutsideTap"; });

} // namespace
