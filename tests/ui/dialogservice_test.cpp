#include "app/foundation/awaitnamed.h"
#include "app/foundation/taskscope.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/noticehtml.h"
#include "support/asynctest.h"
#include "support/testroot.h"

#include <QColor>
#include <QCoreApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {
// The root's dialog service, with button texts from the root's localisation.
class DialogServiceTest : public ::testing::Test {
protected:
    QString translate(const QString &key) { return world->l10n.translate(key); }

    TestRoot world;
    DialogService &service = world->dialogs;
};
class AppDialogOptions : public DialogServiceTest {};
} // namespace

TEST_F(DialogServiceTest, EachDialogClosesThroughItsOwnHandle) {
    const DialogHandle loading = showLoadingDialog(service);
    AppDialog question;
    question.title = "t";
    question.message = "m";
    auto result = service.show(question); // opened above the loading dialog
    const int questionId = service.openIds().last();

    // The loading dialog ignores the barrier and escape, and closing it
    // leaves the dialog above it open.
    service.dismissRequested(loading.id(), false);
    service.dismissRequested(loading.id(), true);
    EXPECT_TRUE(loading.isOpen());
    loading.close();
    EXPECT_FALSE(loading.isOpen());
    EXPECT_TRUE(service.isOpen(questionId));

    EXPECT_TRUE(service.answer(translate("popup_dismiss")));
    EXPECT_EQ(runTask(std::move(result)), QVariant(true));
}

TEST_F(DialogServiceTest, ResultsByWayOfClosing) {
    struct Case {
        const char *name;
        std::function<void(int id)> close;
        QVariant expected;
    } cases[] = {
        {"dismiss", [&](int id) { service.pressButton(id, 0); }, true},
        {"barrier", [&](int id) { service.dismissRequested(id, false); }, QVariant()},
        {"escape", [&](int id) { service.dismissRequested(id, true); }, QVariant()},
        {"close icon", [&](int id) { service.closeIconPressed(id); }, QVariant()},
        {"extra button", [&](int id) { service.pressButton(id, 1); }, "extra"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppDialog d;
        d.showCloseIcon = true;
        d.extraButton = DialogButton{"More", "extra"};
        auto result = service.show(d);
        c.close(service.openIds().last());
        EXPECT_EQ(runTask(std::move(result)), c.expected);
        EXPECT_TRUE(service.openIds().isEmpty());
    }
    ConfirmDialog confirm;
    confirm.title = "Sure?";
    confirm.showCancel = false;
    confirm.cancelLabel = "No";
    auto confirmed = service.show(confirm);
    EXPECT_EQ(service.dialogs().last().toMap().value("buttons").toList().size(), 1);
    EXPECT_FALSE(service.answer("No"));
    EXPECT_TRUE(service.answer(translate("confirm")));
    EXPECT_EQ(runTask(std::move(confirmed)), QVariant(true));
}

TEST_F(AppDialogOptions, MessagesAndRows) {
    AppDialog d;
    d.message = "";
    d.messages = {"a", "", "b"};
    // Only an empty message is dropped; an empty entry of the list stays.
    EXPECT_EQ(d.messageList(), (QStringList{"a", "", "b"}));
    d.message = "m";
    EXPECT_EQ(d.messageList(), (QStringList{"m", "a", "", "b"}));
    d.message = "";
    d.doNotShowAgainValue = false;
    d.doNotShowAgainLabel = "never";
    EXPECT_FALSE(d.hasDoNotShowAgainRow());
    QList<bool> seen;
    d.onDoNotShowAgainChanged = [&](bool v) { seen << v; };
    EXPECT_TRUE(d.hasDoNotShowAgainRow());
    const DialogHandle h = service.open(d);
    service.toggleDoNotShowAgain(h.id());
    service.toggleDoNotShowAgain(h.id());
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    h.close();
    const LocalisationController &l10n = world->l10n;
    EXPECT_EQ(buildNoticeListDialog(l10n, "", "").messageList(), (QStringList{translate("no_notice")}));
    EXPECT_EQ(buildNoticeListDialog(l10n, "home", "").messageList(), (QStringList{"home"}));
}

// What the view is given for the shared builders: the failure dialog in the
// error red with its picture, the loading dialog as a bare spinner.
TEST_F(AppDialogOptions, SharedBuildersAsTheViewShowsThem) {
    const DialogHandle failed = service.open(buildOperationFailedDialog(world->l10n, "host_get"));
    const QVariantMap failure = service.dialogs().last().toMap();
    EXPECT_EQ(failure.value("title").toString(), translate("host_get_failed_title"));
    EXPECT_EQ(failure.value("titleColor").value<QColor>(), QColor::fromRgba(kErrorRed));
    const QVariantMap icon = failure.value("icon").toMap();
    EXPECT_EQ(icon.value("kind").toString(), "image");
    EXPECT_EQ(icon.value("source").toString(), "qrc:/" + kErrorPicture);
    EXPECT_EQ(failure.value("messageColor").value<QColor>(), QColor(Qt::black));
    EXPECT_TRUE(failure.value("hasDismiss").toBool());
    failed.close();

    const DialogHandle loading = showLoadingDialog(service);
    const QVariantMap spinner = service.dialogs().last().toMap();
    EXPECT_EQ(spinner.value("icon").toMap().value("kind").toString(), "progress");
    EXPECT_EQ(spinner.value("icon").toMap().value("stroke").toInt(), 4);
    EXPECT_TRUE(spinner.value("transparent").toBool());
    EXPECT_FALSE(spinner.value("hasDismiss").toBool());
    EXPECT_TRUE(spinner.value("buttons").toList().isEmpty());
    EXPECT_TRUE(spinner.value("modal").toBool());
    EXPECT_TRUE(spinner.value("messages").toList().isEmpty());
    loading.close();
}

// Every text of a dialog reaches the view through the one sanitiser: HTML
// messages go to the notice view, which renders them without scripts, remote
// plain-http pictures or event attributes (in the dialog's message style);
// a title that would read as rich text is sanitised here.
TEST_F(AppDialogOptions, ServerTextsReachTheViewSanitised) {
    AppDialog d;
    d.title = "<img src=\"http://tracker.test/t.png\">Notice";
    d.message = "<p onclick=\"steal()\">Hello</p><script>alert(1)</script><img src=\"http://tracker.test/p.png\">"
                "<img src=\"https://cdn.test/ok.png\"><style>p{color:red}</style>";
    d.messages = {"plain & simple"};
    const DialogHandle h = service.open(d);
    const QVariantMap view = service.dialogs().last().toMap();
    const QVariantList messages = view.value("messages").toList();
    ASSERT_EQ(messages.size(), 2);
    const QVariantMap html = messages.at(0).toMap();
    EXPECT_TRUE(html.value("html").toBool());
    const QVariantMap style = html.value("style").toMap();
    EXPECT_EQ(style.keys(), QStringList{"body"});
    EXPECT_TRUE(style.value("body").toString().contains("font-size: 16px"));
    const QString rendered = renderNoticeHtml(html.value("text").toString(), style);
    for (const char *gone : {"steal", "alert", "tracker.test", "#ff0000", "onclick"})
        EXPECT_FALSE(rendered.contains(QLatin1String(gone))) << gone;
    EXPECT_TRUE(rendered.contains("Hello"));
    EXPECT_TRUE(rendered.contains("https://cdn.test/ok.png"));
    EXPECT_EQ(messages.at(1).toMap().value("text").toString(), "plain & simple");
    EXPECT_FALSE(messages.at(1).toMap().value("html").toBool());
    EXPECT_FALSE(view.value("title").toString().contains("tracker.test"));
    EXPECT_TRUE(view.value("title").toString().contains("Notice"));
    h.close();
}

TEST_F(DialogServiceTest, ADialogsOwnContentClosesItWithItsResultAndNothingElse) {
    AppDialog own;
    own.contentSource = QStringLiteral("qrc:/Vesk/Some.qml");
    own.contentProperties = {{QStringLiteral("texts"), QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}}};
    own.barrierColor = QColor(0, 0, 0, 221);
    auto chosen = service.show(own);
    const QVariantMap view = service.dialogs().last().toMap();
    const int id = view.value("id").toInt();
    // The content is told which dialog it closes, beside its own properties.
    EXPECT_EQ(view.value("contentProperties").toMap().value("dialogId").toInt(), id);
    EXPECT_TRUE(view.value("contentProperties").toMap().contains("texts"));
    EXPECT_EQ(view.value("barrierColor").value<QColor>().alpha(), 221);

    // A dialog without content of its own is not closed that way.
    const DialogHandle loading = showLoadingDialog(service);
    service.closeFromContent(loading.id(), QStringLiteral("guest"));
    EXPECT_TRUE(loading.isOpen());
    EXPECT_FALSE(service.dialogs().last().toMap().contains("barrierColor")); // the host's own
    loading.close();

    service.closeFromContent(id, QStringLiteral("guest"));
    EXPECT_EQ(runTask(std::move(chosen)), QVariant(QStringLiteral("guest")));
}

// Nobody is left to answer: every wait on a dialog (one still open, one
// answered whose waiter the event loop has not resumed yet, one begun
// afterwards) ends, and the work awaiting it unwinds without counting as a
// failure instead of staying suspended.
TEST_F(DialogServiceTest, CancellingEndsEveryWaitAndTheWorkBehindIt) {
    const int before = TaskScope::running();
    int carriedOn = 0;
    int unwound = 0;
    TaskScope scope(world->errors);
    const auto awaitDialog = [&](const QString &title) {
        AppDialog d;
        d.title = title;
        scope.start([](DialogService *s, AppDialog dialog, int *carriedOn, int *unwound) -> QCoro::Task<> {
            const auto counted = qScopeGuard([unwound] { ++*unwound; });
            VESK_AWAIT(s->show(dialog));
            ++*carriedOn;
        }(&service, d, &carriedOn, &unwound));
    };
    awaitDialog(QStringLiteral("open"));
    awaitDialog(QStringLiteral("answered"));
    EXPECT_TRUE(service.answer(translate("popup_dismiss"))); // its waiter is resumed from the event loop
    ASSERT_EQ(TaskScope::running(), before + 2);

    service.cancelAll();
    EXPECT_EQ(TaskScope::running(), before);
    EXPECT_EQ(unwound, 2);
    EXPECT_EQ(carriedOn, 0);
    EXPECT_TRUE(service.openIds().isEmpty());

    awaitDialog(QStringLiteral("after"));
    EXPECT_EQ(TaskScope::running(), before);
    EXPECT_EQ(unwound, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(carriedOn, 0);
    EXPECT_FALSE(world.eventNames().contains(QStringLiteral("error_app_async")));
}
