#pragma once
#include "app/foundation/waitcancelled.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <memory>

namespace vesk {

namespace detail {

// Resumes its coroutine on the sender's signal, or with WaitCancelled when the
// sender is destroyed first: a wait on an object that goes would otherwise
// stay suspended for ever, its frames (and the chain awaiting it) leaked.
// The resumption is queued, as a signal wait always was here: the awaiting
// work never runs inside the emitter's own signal.
template <typename Sender, typename Signal>
struct SignalAwaiter {
    struct State {
        QMetaObject::Connection signalLink;
        QMetaObject::Connection destroyedLink;
        bool ended = false;
        bool fired = false;
    };
    Sender *sender;
    Signal signal;
    // Shared with the connections: a queued call may still be on its way when
    // the other way has ended the wait.
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto end = [state = state, waiting](bool fired) {
            if (state->ended) return;
            state->ended = true;
            state->fired = fired;
            QObject::disconnect(state->signalLink);
            QObject::disconnect(state->destroyedLink);
            waiting.resume(); // this awaiter may be gone after it
        };
        // Queued to the sender: a sender destroyed before the call is
        // delivered takes the call with it, and its destruction ends the wait.
        state->signalLink = QObject::connect(sender, signal, sender, [end] { end(true); }, Qt::QueuedConnection);
        state->destroyedLink = QObject::connect(sender, &QObject::destroyed, [end] { end(false); });
    }
    void await_resume() const {
        if (!state->fired) throw WaitCancelled{};
    }
};

} // namespace detail

// Waits for one emission of a parameterless signal of sender. Ends with
// WaitCancelled when the sender is destroyed before it comes.
template <typename Sender, typename Owner>
QCoro::Task<> untilSignal(Sender *sender, void (Owner::*signal)()) {
    // Awaited by name: g++ 12 can destroy an awaited temporary twice.
    detail::SignalAwaiter<Sender, void (Owner::*)()> awaiter{sender, signal};
    co_await awaiter;
}

} // namespace vesk
