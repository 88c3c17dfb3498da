#pragma once
#include "app/foundation/errorreporter.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vesk {

// Whether the object that started some work still lives. A task checks it
// after each resumption that may have outlived its owner.
class Liveness {
public:
    Liveness() = default;
    bool alive() const { return m_flag && *m_flag; }
    explicit operator bool() const { return alive(); }

private:
    friend class TaskScope;
    explicit Liveness(std::shared_ptr<const bool> flag) : m_flag(std::move(flag)) {}
    std::shared_ptr<const bool> m_flag;
};

// The work an object starts without awaiting it. Whatever such work throws
// goes to the one reporting path, never across the event loop; a
// continuation given to then() runs only while the owner lives. Each object
// that starts work holds one scope as a member, so the scope ends with it.
class TaskScope {
public:
    explicit TaskScope(const ErrorReporter &reporter);
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    void start(QCoro::Task<> task);
    // A task with a result nobody reads.
    template <class T> void start(QCoro::Task<T> task) {
        start([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
    }

    // Runs onDone with the task's result once it ends, unless the owner died first.
    template <class T, class F> void then(QCoro::Task<T> task, F onDone) {
        start([](QCoro::Task<T> t, Liveness owner, F done) -> QCoro::Task<> {
            T result = co_await std::move(t);
            if (owner) done(std::move(result));
        }(std::move(task), liveness(), std::move(onDone)));
    }

    // Runs onDone once a task without a result ends, unless the owner died first.
    template <class F> void then(QCoro::Task<> task, F onDone) {
        start([](QCoro::Task<> t, Liveness owner, F done) -> QCoro::Task<> {
            co_await std::move(t);
            if (owner) done();
        }(std::move(task), liveness(), std::move(onDone)));
    }
    Liveness liveness() const { return Liveness(m_alive); }
    // Work started through any scope that has not ended yet: whoever tears
    // the application down can let it finish first.
    static int running();
    const ErrorReporter &reporter() const { return *m_reporter; }

private:
    const ErrorReporter *m_reporter;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vesk
