/*
 * Lets an ordinary test function wait for asynchronous work by processing events on its own
 * thread, runTask() until a coroutine ends and waitUntil() until a condition holds. On a timeout
 * runTask() throws, while waitUntil() returns false and leaves the verdict to the caller.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vesk::test {

// Runs the event loop until the task finishes or the bound runs out (then throws).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    QEventLoop loop;
    bool done = false;
    // An optional cannot hold void, so an int stands in for it.
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = 0;
            } else {
                value = co_await std::move(task);
            }
        } catch (...) {
            // Kept here and rethrown below, so that the caller of runTask() sees the task's own
            // exception.
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    // QCoro tasks start at once: one that never suspends has set done before the first pass of the
    // loop.
    auto running = wrapper();
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < bound.count()) loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (!done) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Spins the event loop until the condition holds or the bound runs out.
inline bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events.
    while (!condition()) {
        if (timer.elapsed() > bound.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace vesk::test
