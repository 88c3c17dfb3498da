/*
 * Latches completion before emitting it, so late waiters return at once and earlier ones wake on
 * the signal.
 */
#include "app/shell/initialisedsignal.h"

#include "app/foundation/signalwait.h"


namespace vesk {

void InitialisedSignal::complete() {
    if (m_completed) return;
    m_completed = true;
    emit completed();
}

QCoro::Task<> InitialisedSignal::wait() {
    if (m_completed) co_return;
    co_await untilSignal(this, &InitialisedSignal::completed);
}

} // namespace vesk
