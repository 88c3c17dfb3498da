/*
 * Turns a callback-style handler into an awaitable call. invoke() gives the handler a MethodReply
 * that delivers into a PendingCall, then returns the stored result at once or waits for
 * finished().
 */
#include "platform/methodchannel.h"

#include <QCoro/QCoroSignal>

#include <exception>

namespace vesk {

namespace {
// Carries one answer from the reply object to the awaiting caller.
class PendingCall : public QObject {
    Q_OBJECT
public:
    bool done = false;
    MethodResult result;
    void finish(MethodResult r) {
        if (done) return;
        // Both fields are set before the signal, because the waiting coroutine may resume inside
        // the emit and read the result.
        done = true;
        result = std::move(r);
        emit finished();
    }
Q_SIGNALS:
    void finished();
};
} // namespace

MethodReply::MethodReply(std::function<void(MethodResult)> deliver) : m_deliver(std::move(deliver)) {}

MethodReply::~MethodReply() {
    if (!m_answered) answer(MethodResult::error(QStringLiteral("no_reply"), QStringLiteral("The handler dropped the call without answering")));
}

void MethodReply::answer(MethodResult result) {
    if (m_answered) return;
    // Marked first, so an answer made from within the delivery is dropped.
    m_answered = true;
    if (m_deliver) m_deliver(std::move(result));
}

MethodChannel::MethodChannel(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

QCoro::Task<MethodResult> MethodChannel::invoke(const QString &method, const StringArgs &args) {
    if (!m_handler) co_return MethodResult::notImplemented();

    auto pending = std::make_shared<PendingCall>();
    // Weak, so a reply the handler keeps beyond the call delivers to nobody.
    std::weak_ptr<PendingCall> weak = pending;
    auto reply = std::make_shared<MethodReply>([weak](MethodResult r) {
        if (auto p = weak.lock()) p->finish(std::move(r));
    });
    try {
        m_handler(method, args, reply);
    } catch (const std::exception &e) {
        // Has no effect if the handler answered before it threw.
        reply->error(QStringLiteral("handler_exception"), QString::fromUtf8(e.what()));
    } catch (...) {
        reply->error(QStringLiteral("handler_exception"), QStringLiteral("unknown"));
    }
    reply.reset(); // a handler that kept no reference has now answered "no_reply"
    // An answer given already has emitted its signal; waiting for it now would never end.
    if (!pending->done) co_await qCoro(pending.get(), &PendingCall::finished);
    co_return pending->result;
}

} // namespace vesk

#include "methodchannel.moc"
