#pragma once
#include "platform/stringargs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vesk {

// What one channel call yields: exactly one of a value (possibly null), a
// platform error, or "not implemented".
struct MethodResult {
    enum class Kind { Value, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;

    static MethodResult success(const QVariant &v = {}) { return {Kind::Value, v, {}, {}}; }
    static MethodResult error(const QString &code, const QString &message = {}) {
        return {Kind::Error, {}, code, message};
    }
    static MethodResult notImplemented() { return {}; }

    bool isValue() const { return kind == Kind::Value; }
    bool isError() const { return kind == Kind::Error; }
    bool isNotImplemented() const { return kind == Kind::NotImplemented; }
};

// The answer side of one call. The first answer wins; later ones are dropped.
// A reply that is dropped without being answered answers the call with the
// error "no_reply", so a caller never waits forever on a handler that forgot it.
class MethodReply {
public:
    explicit MethodReply(std::function<void(MethodResult)> deliver);
    ~MethodReply();
    MethodReply(const MethodReply &) = delete;
    MethodReply &operator=(const MethodReply &) = delete;

    void success(const QVariant &v = {}) { answer(MethodResult::success(v)); }
    void error(const QString &code, const QString &message = {}) { answer(MethodResult::error(code, message)); }
    void notImplemented() { answer(MethodResult::notImplemented()); }
    void answer(MethodResult result);
    bool answered() const { return m_answered; }

private:
    std::function<void(MethodResult)> m_deliver;
    bool m_answered = false;
};
using MethodReplyPtr = std::shared_ptr<MethodReply>;

using MethodHandler = std::function<void(const QString &method, const StringArgs &args, MethodReplyPtr reply)>;

// A named in-process method channel between the application library and the
// runner. The runner owns it and sets the handler; the library it is handed
// to invokes.
class MethodChannel : public QObject {
    Q_OBJECT
public:
    explicit MethodChannel(const QString &name, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setHandler(MethodHandler handler) { m_handler = std::move(handler); }
    bool hasHandler() const { return bool(m_handler); }

    QCoro::Task<MethodResult> invoke(const QString &method, const StringArgs &args = {});

private:
    QString m_name;
    MethodHandler m_handler;
};

} // namespace vesk
