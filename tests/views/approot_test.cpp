// The root view over the composition root's services: the module's types
// resolve, the page stack and the open dialogs show as the router and the
// dialog service hold them, and no view reports an error.
#include "app/account/guestdialogs.h"
#include "connection/l10ntestsupport.h"
#include "support/asynctest.h"
#include "support/testroot.h"
#include "rootviewfixture.h"

#include <QTest>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {

class AppRootView : public RootViewFixture {
protected:
    // Whether as many items of that name remain, once the released ones are
    // deleted (the view releases them for the event loop to delete).
    bool settlesTo(const QString &name, int count) {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return items(name).size() == count;
        }, std::chrono::seconds(5));
    }

    static bool fullyShown(const QQuickItem *item) {
        for (; item; item = item->parentItem())
            if (item->opacity() < 1.0) return false;
        return true;
    }
};

TEST_F(AppRootView, ShowsTheTopPageOfTheRoutersStack) {
    ASSERT_TRUE(settlesTo(QStringLiteral("route_faq"), 1));
    EXPECT_TRUE(items(QStringLiteral("route_faq")).first()->isVisible());
    ASSERT_EQ(items(QStringLiteral("faqPage")).size(), 1);

    root->router.push(QStringLiteral("/about"));
    ASSERT_TRUE(settlesTo(QStringLiteral("route_about"), 1));
    EXPECT_TRUE(items(QStringLiteral("route_about")).first()->isVisible());
    EXPECT_FALSE(items(QStringLiteral("route_faq")).first()->isVisible()) << "the page below stays, hidden";
    EXPECT_TRUE(items(QStringLiteral("backButton")).last()->isVisible());

    root->router.replace(QStringLiteral("/contact"));
    ASSERT_TRUE(settlesTo(QStringLiteral("route_about"), 0));
    ASSERT_TRUE(settlesTo(QStringLiteral("route_contact"), 1));

    EXPECT_TRUE(root->router.pop());
    ASSERT_TRUE(settlesTo(QStringLiteral("route_contact"), 0));
    EXPECT_TRUE(items(QStringLiteral("route_faq")).first()->isVisible());

    root->router.go(QStringLiteral("/nowhere"));
    ASSERT_TRUE(settlesTo(QStringLiteral("route_faq"), 0));
    ASSERT_TRUE(settlesTo(QStringLiteral("notFound"), 1));
    EXPECT_EQ(items(QStringLiteral("returnHome")).size(), 1);
}

TEST_F(AppRootView, ShowsEachOpenDialogUntilItsOwnHandleClosesIt) {
    AppDialog first;
    first.title = QStringLiteral("First");
    first.message = QStringLiteral("Below");
    const DialogHandle below = root->dialogs.open(first);
    ConfirmDialog second;
    second.title = QStringLiteral("Second");
    second.content = {QStringLiteral("On top")};
    second.confirmLabel = QStringLiteral("Yes");
    auto answered = root->dialogs.show(second);

    ASSERT_TRUE(settlesTo(QStringLiteral("appDialog"), 1));
    ASSERT_TRUE(settlesTo(QStringLiteral("confirmDialog"), 1));
    QStringList titles;
    for (QQuickItem *title : items(QStringLiteral("dialogTitle"))) titles << title->property("text").toString();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"First", "Second"}));

    // The lower dialog closes by its handle; the one on top stays.
    below.close();
    ASSERT_TRUE(settlesTo(QStringLiteral("appDialog"), 0));
    EXPECT_EQ(items(QStringLiteral("confirmDialog")).size(), 1);

    // Its button's result reaches the caller after the dialog is gone.
    ASSERT_TRUE(root->dialogs.answer(QStringLiteral("Yes")));
    EXPECT_EQ(runTask(std::move(answered)), QVariant(true));
    ASSERT_TRUE(settlesTo(QStringLiteral("confirmDialog"), 0));
}

TEST_F(AppRootView, GuestOfferShowsItsChoicesAndEachClosesItWithItsWord) {
    const struct {
        const char *item;
        const char *word;
    } choices[] = {{"guestTrialButton", "guest"}, {"guestLoginButton", "login"}, {"guestRegisterLink", "code"}};
    ASSERT_TRUE(waitForTables(root->l10n, QStringLiteral("guest_trial")));
    for (const auto &c : choices) {
        SCOPED_TRACE(c.item);
        auto chosen = root->dialogs.show(GuestOfferDialog(root->l10n));
        ASSERT_TRUE(settlesTo(QStringLiteral("guestOffer"), 1));
        // The body is the offer's alone, each text with its name.
        EXPECT_TRUE(items(QStringLiteral("dialogTitle")).first()->property("text").toString().isEmpty());
        const struct {
            const char *item;
            const char *key;
        } texts[] = {{"guestTrialLabel", "guest_trial"},           {"guestTrialDescription", "guest_trial_desc"},
                     {"guestOfferOr", "connect_or_label"},         {"guestLoginLabel", "login_existing_account"},
                     {"guestLoginDescription", "login_existing_account_desc"},
                     {"guestNoAccountText", "have_no_account"},    {"guestRegisterLink", "login_register"}};
        for (const auto &t : texts) {
            const QList<QQuickItem *> found = items(QString::fromLatin1(t.item));
            ASSERT_EQ(found.size(), 1) << t.item;
            const QString shown = found.first()->property("text").toString();
            EXPECT_EQ(shown, root->l10n.translate(QString::fromLatin1(t.key))) << t.item;
            EXPECT_NE(shown, QString::fromLatin1(t.key)) << t.item; // the tables hold it
        }
        QQuickItem *target = items(QString::fromLatin1(c.item)).first();
        ASSERT_TRUE(target->isVisible());
        // A popup takes no input until it has faded in.
        ASSERT_TRUE(waitUntil([&] { return fullyShown(target); }));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        EXPECT_EQ(runTask(std::move(chosen)), QVariant(QString::fromLatin1(c.word)));
        ASSERT_TRUE(settlesTo(QStringLiteral("guestOffer"), 0));
    }
}

TEST_F(AppRootView, ADialogShowsServerHtmlSanitisedAndOpensATappedLink) {
    AppDialog notice;
    notice.message = QStringLiteral("<p onclick=\"steal()\">Read <a href=\"https://help.test/renew\">more</a></p>"
                                    "<script>alert(1)</script>");
    const DialogHandle open = root->dialogs.open(notice);
    ASSERT_TRUE(settlesTo(QStringLiteral("dialogMessage_0"), 1));
    QQuickItem *message = items(QStringLiteral("dialogMessage_0")).first();
    const QString shown = message->property("renderedHtml").toString();
    for (const char *gone : {"steal", "alert", "onclick"})
        EXPECT_FALSE(shown.contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(shown.contains(QLatin1String("https://help.test/renew")));

    ASSERT_TRUE(QMetaObject::invokeMethod(message, "linkActivated", Q_ARG(QString, QStringLiteral("https://help.test/renew"))));
    ASSERT_TRUE(waitUntil([&] { return !root.launcher->launched.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(root.launcher->launched.first(), QUrl(QStringLiteral("https://help.test/renew")));
    open.close();
}

// A dialog's HTML picture is a notice's: fetched by the image cache (which
// refuses what is too large and reports progress), never by the engine.
TEST_F(AppRootView, ADialogsHtmlPictureComesThroughTheImageCache) {
    const QUrl picture(QStringLiteral("https://img.vesk.test/notice.png"));
    AppDialog notice;
    notice.title = QStringLiteral("Notice");
    notice.message = QStringLiteral("<p>Look<img src=\"https://img.vesk.test/notice.png\"></p>");
    const DialogHandle open = root->dialogs.open(notice);
    ASSERT_TRUE(settlesTo(QStringLiteral("dialogMessage_0"), 1));
    EXPECT_TRUE(waitUntil([&] { return root.images->fetched.contains(picture); }, std::chrono::seconds(5)));
    open.close();
}

// The dialog is as tall as its content within the window's insets of 24,
// whatever the window's height, and scrolls beyond that.
TEST_F(AppRootView, ADialogIsSizedFromTheWindow) {
    AppDialog tall;
    tall.title = QStringLiteral("Tall");
    for (int i = 0; i < 60; ++i) tall.messages << QStringLiteral("line %1").arg(i);
    const DialogHandle open = root->dialogs.open(tall);
    for (const int height : {720, 900, 500}) {
        SCOPED_TRACE(height);
        view.resize(420, height);
        ASSERT_TRUE(waitUntil([&] {
            const QList<QQuickItem *> panels = items(QStringLiteral("appDialog"));
            return panels.size() == 1 && qFuzzyCompare(panels.first()->height(), qreal(height - 48));
        }, std::chrono::seconds(5)));
    }
    open.close();
}

} // namespace
