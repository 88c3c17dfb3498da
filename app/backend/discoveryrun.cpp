/*
 * Latches a run's outcome and its end as one-way states, each stored before its signal is emitted,
 * so a caller that awaits late returns at once instead of waiting for a signal already gone.
 */
#include "app/backend/discoveryrun.h"

#include "app/foundation/signalwait.h"


namespace vesk {

void DiscoveryRun::decide(DiscoveryOutcome outcome) {
    if (m_outcome) return;
    m_outcome = std::move(outcome);
    emit decidedSignal();
}

void DiscoveryRun::end() {
    decide(DiscoveryOutcome{});
    if (m_ended) return;
    m_ended = true;
    emit endedSignal();
}

QCoro::Task<DiscoveryOutcome> DiscoveryRun::decision() {
    if (!m_outcome) co_await untilSignal(this, &DiscoveryRun::decidedSignal);
    co_return *m_outcome;
}

QCoro::Task<> DiscoveryRun::finished() {
    if (!m_ended) co_await untilSignal(this, &DiscoveryRun::endedSignal);
}

} // namespace vesk
