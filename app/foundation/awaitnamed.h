#pragma once

// g++ 12 can destroy the temporaries of an awaited full-expression twice (the
// arguments handed to a coroutine among them). These await a task that was
// first built in a statement of its own, so the awaited expression has none:
//   VESK_AWAIT(refresh(QStringLiteral("x")));
//   VESK_AWAIT_AS(const QVariantMap answer, api.sendGetRequest(path, options));
#define VESK_AWAIT_CONCAT2(a, b) a##b
#define VESK_AWAIT_CONCAT(a, b) VESK_AWAIT_CONCAT2(a, b)
#define VESK_AWAIT_TASK VESK_AWAIT_CONCAT(vesk_awaited_task_, __LINE__)

#define VESK_AWAIT(expr)                                                                                              \
    auto VESK_AWAIT_TASK = (expr);                                                                                    \
    co_await std::move(VESK_AWAIT_TASK)

#define VESK_AWAIT_AS(declaration, expr)                                                                              \
    auto VESK_AWAIT_TASK = (expr);                                                                                    \
    declaration = co_await std::move(VESK_AWAIT_TASK)
