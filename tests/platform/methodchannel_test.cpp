/*
 * Checks that a call on a channel gives one result however its handler behaves, and that the
 * method name and arguments reach the handler intact. Each call is awaited with runTask, so a
 * reply given later from a timer is covered as well.
 */
#include "platform/methodchannel.h"
#include "support/asynctest.h"

#include <gtest/gtest.h>
#include <QTimer>

using namespace vesk;
using vesk::test::runTask;

TEST(MethodChannel, NoHandlerAnswersNotImplemented) {
    MethodChannel c(QStringLiteral("t/none"));
    EXPECT_TRUE(runTask(c.invoke("x")).isNotImplemented());
}

TEST(MethodChannel, EachHandlerBehaviourYieldsExactlyOneAnswer) {
    struct Case {
        const char *name;
        MethodHandler handler;
        MethodResult::Kind kind;
        QString code;
    };
    // The first answer wins, so "twice" keeps the code "first". In "dropped" the handler lets go
    // of the reply unanswered, which must end the call with "no_reply" instead of leaving it
    // waiting. In "later" the timer's copy of the pointer keeps the reply alive after the handler
    // has returned.
    const Case cases[] = {
        {"value", [](auto, auto, MethodReplyPtr r) { r->success(42); }, MethodResult::Kind::Value, {}},
        {"null value", [](auto, auto, MethodReplyPtr r) { r->success(); }, MethodResult::Kind::Value, {}},
        {"error", [](auto, auto, MethodReplyPtr r) { r->error("e1", "m"); }, MethodResult::Kind::Error, "e1"},
        {"twice", [](auto, auto, MethodReplyPtr r) { r->error("first"); r->success(1); }, MethodResult::Kind::Error, "first"},
        {"dropped", [](auto, auto, MethodReplyPtr) {}, MethodResult::Kind::Error, "no_reply"},
        {"throws", [](auto, auto, MethodReplyPtr) { throw std::runtime_error("boom"); }, MethodResult::Kind::Error, "handler_exception"},
        {"later", [](auto, auto, MethodReplyPtr r) { QTimer::singleShot(10, [r] { r->success(7); }); }, MethodResult::Kind::Value, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MethodChannel channel(QStringLiteral("t/cases"));
        channel.setHandler(c.handler);
        const MethodResult r = runTask(channel.invoke("m", {{"k", "v"}}));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.code, c.code);
    }
}

TEST(MethodChannel, HandlerSeesMethodAndOrderedArguments) {
    MethodChannel c(QStringLiteral("t/args"));
    QString seenMethod;
    QStringList seenKeys;
    c.setHandler([&](const QString &m, const StringArgs &a, MethodReplyPtr r) {
        seenMethod = m;
        seenKeys = a.keys();
        r->success();
    });
    // The keys are deliberately unsorted: a sorted map would hand them over as a, m, z and fail
    // the check below.
    runTask(c.invoke("set_hive", {{"z", "1"}, {"a", "2"}, {"m", "3"}}));
    EXPECT_EQ(seenMethod, "set_hive");
    EXPECT_EQ(seenKeys, (QStringList{"z", "a", "m"}));
}
