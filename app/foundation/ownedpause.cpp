#include "app/foundation/ownedpause.h"

#include "app/foundation/waitcancelled.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace vesk {

namespace {

// Resumes its coroutine when the timer fires, or with WaitCancelled when the
// timer goes with its owner first.
struct OwnedPauseAwaiter {
    QTimer *timer;
    bool fired = false;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto ended = std::make_shared<QMetaObject::Connection>();
        QObject::connect(timer, &QTimer::timeout, timer, [this, waiting, ended] {
            QObject::disconnect(*ended);
            fired = true;
            // Resumed from the timer's own signal: deleted once it has returned.
            timer->deleteLater();
            waiting.resume(); // this awaiter may be gone after it
        });
        *ended = QObject::connect(timer, &QObject::destroyed, [waiting] { waiting.resume(); });
        timer->start();
    }
    void await_resume() const {
        if (!fired) throw WaitCancelled{};
    }
};

} // namespace

QCoro::Task<> pauseFor(QObject &owner, std::chrono::milliseconds duration, Qt::TimerType type) {
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(true);
    timer->setTimerType(type);
    timer->setInterval(duration);
    co_await OwnedPauseAwaiter{timer};
}

} // namespace vesk
