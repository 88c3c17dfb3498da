#pragma once
#include "platform/methodchannel.h"
#include "platform/stringargs.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>

namespace vesk::test {

// Stands in for the runner's handler of a method channel. Records every call
// and answers each method as told: a value, nothing, a platform error or
// "not implemented", optionally after a delay. Unless told otherwise it
// answers as the runner does: nothing for the methods it forwards, "not
// implemented" for "get_status", "tunnel_property" and unknown names.
class FakeChannelHandler : public QObject {
    Q_OBJECT
public:
    struct Answer {
        MethodResult result;
        std::chrono::milliseconds delay{0};

        static Answer value(const QVariant &v, std::chrono::milliseconds delay = {}) { return {MethodResult::success(v), delay}; }
        static Answer nothing(std::chrono::milliseconds delay = {}) { return {MethodResult::success(), delay}; }
        static Answer platformError(const QString &code, const QString &message = {}, std::chrono::milliseconds delay = {}) {
            return {MethodResult::error(code, message), delay};
        }
        static Answer notImplemented(std::chrono::milliseconds delay = {}) { return {MethodResult::notImplemented(), delay}; }
    };

    struct Call {
        QString method;
        StringArgs args;
    };

    // The channel must outlive the handler.
    explicit FakeChannelHandler(MethodChannel &channel);
    ~FakeChannelHandler() override;

    // The answer for every later call of the method.
    void answer(const QString &method, Answer a);
    // Answers for the next calls of the method, one each; then the standing answer.
    void answerInTurn(const QString &method, QList<Answer> answers);

    QList<Call> calls() const { return m_calls; }
    QList<Call> callsOf(const QString &method) const;
    QStringList methods() const; // the called method names in call order
    // "call:<method>" and "answer:<method>" in the order they happened.
    QStringList events() const { return m_events; }
    void clear();

Q_SIGNALS:
    void called(const QString &method);

private:
    void handle(const QString &method, const StringArgs &args, MethodReplyPtr reply);
    Answer answerFor(const QString &method);

    MethodChannel *m_channel;
    QList<Call> m_calls;
    QStringList m_events;
    QHash<QString, Answer> m_answers;
    QHash<QString, QList<Answer>> m_queued;
};

} // namespace vesk::test
