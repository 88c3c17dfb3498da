/*
 * Plays the far side of a method channel with scripted answers. handle() logs a call, emits
 * called() and takes its result from answerFor(), where queued answers come before the standing
 * one and an unknown method is "not implemented". An answer is logged when it is delivered, so
 * with delays the event log shows how calls and answers interleave.
 */
#include "support/fakechannelhandler.h"

#include <QTimer>

namespace vesk::test {

FakeChannelHandler::FakeChannelHandler(MethodChannel &channel) : m_channel(&channel) {
    for (const char *m : {"print", "access", "init", "on", "off", "set_hive", "set_token", "set_force_routing",
                          "set_rules", "get_tunnel_version"})
        m_answers.insert(QString::fromLatin1(m), Answer::nothing());
    m_channel->setHandler([this](const QString &method, const StringArgs &args, MethodReplyPtr reply) {
        handle(method, args, std::move(reply));
    });
}

// The channel's handler captures this object and must not stay installed after it.
FakeChannelHandler::~FakeChannelHandler() { m_channel->setHandler(nullptr); }

void FakeChannelHandler::answer(const QString &method, Answer a) { m_answers.insert(method, std::move(a)); }

// Replaces what is left of an earlier queue instead of adding to it.
void FakeChannelHandler::answerInTurn(const QString &method, QList<Answer> answers) { m_queued[method] = std::move(answers); }

QList<FakeChannelHandler::Call> FakeChannelHandler::callsOf(const QString &method) const {
    QList<Call> out;
    for (const Call &c : m_calls)
        if (c.method == method) out << c;
    return out;
}

QStringList FakeChannelHandler::methods() const {
    QStringList out;
    for (const Call &c : m_calls) out << c.method;
    return out;
}

void FakeChannelHandler::clear() {
    // Only the logs are emptied; standing and queued answers stay in force.
    m_calls.clear();
    m_events.clear();
}

FakeChannelHandler::Answer FakeChannelHandler::answerFor(const QString &method) {
    auto queued = m_queued.find(method);
    if (queued != m_queued.end() && !queued->isEmpty()) return queued->takeFirst();
    return m_answers.value(method, Answer::notImplemented());
}

void FakeChannelHandler::handle(const QString &method, const StringArgs &args, MethodReplyPtr reply) {
    m_calls << Call{method, args};
    m_events << QStringLiteral("call:") + method;
    // Emitted before the answer is chosen, so a directly connected slot can still set the answer
    // to this very call.
    emit called(method);
    const Answer a = answerFor(method);
    auto deliver = [this, method, reply, result = a.result]() {
        m_events << QStringLiteral("answer:") + method;
        reply->answer(result);
    };
    // Without a delay the reply comes before handle() returns. With one, the timer is bound to
    // this object, so destroying the handler drops the pending answer.
    if (a.delay.count() <= 0) deliver();
    else QTimer::singleShot(a.delay, this, deliver);
}

} // namespace vesk::test
