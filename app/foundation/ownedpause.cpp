#include "app/foundation/ownedpause.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace vesk {

QCoro::Task<> pauseFor(QObject &owner, std::chrono::milliseconds duration) {
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(true);
    timer->start(duration);
    co_await qCoro(timer, &QTimer::timeout);
    // Resumed from the timer's own signal: deleted once it has returned.
    timer->deleteLater();
}

} // namespace vesk
