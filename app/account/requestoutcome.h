#pragma once
#include "app/account/accounterrors.h"

#include <QString>

#include <exception>
#include <optional>

namespace vesk {

// A failure after its holder handled it: the error with a readable message,
// or none when the server ended the session and the user was signed out.
struct HandledFailure {
    std::exception_ptr error;
};

// How an account, plans or orders request ended, for the caller that awaits
// it. The holder has already handled the failure (a session the server ended
// is closed, listeners are told); the caller only decides what it does next.
template <class T> struct RequestOutcome {
    enum class Kind {
        Skipped,      // not sent: a recent answer still holds
        Done,         // `value` holds the answer
        Failed,       // `error` carries a readable message
        SessionEnded, // the server ended the session; the user was signed out
    };
    Kind kind = Kind::Skipped;
    std::optional<T> value;
    std::exception_ptr error;

    bool done() const { return kind == Kind::Done; }
    bool failed() const { return kind == Kind::Failed; }
    // A failure's readable message; empty otherwise.
    QString message() const { return error ? errorMessageOf(error).value_or(QString()) : QString(); }

    static RequestOutcome doneWith(T v) { return RequestOutcome{Kind::Done, std::move(v), nullptr}; }
    static RequestOutcome handled(const HandledFailure &failure) {
        return failure.error ? RequestOutcome{Kind::Failed, std::nullopt, failure.error}
                             : RequestOutcome{Kind::SessionEnded, std::nullopt, nullptr};
    }
};

} // namespace vesk
