#include "app/foundation/ownedpause.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vesk {

QCoro::Task<> pauseFor(QObject &owner, std::chrono::milliseconds duration) {
    auto *timer = new QTimer(&owner);
    timer->setSingleShot(true);
    timer->start(duration);
    // Deleted with its owner, the timer never fires and this never resumes.
    co_await timer;
    // Resumed from the timer's own signal: deleted once it has returned.
    timer->deleteLater();
}

} // namespace vesk
