/*
 * Runs the start-up navigation once, as a task in m_tasks, and sets m_finished before announcing
 * it.
 */
#include "app/shell/minimalstart.h"

#include "app/foundation/awaitnamed.h"
#include "app/foundation/signalwait.h"
#include "app/shell/deeplinks.h"

#include <QPointer>

namespace vesk {

void MinimalStart::release() {
    m_released = true;
    emit released();
}

void MinimalStart::start() {
    if (m_started) return;
    m_started = true;
    m_tasks.start([](MinimalStart *self) -> QCoro::Task<> {
#ifdef VESK_AUTOMATION
        // The flag is tested before waiting because release() may come before start(), when its
        // signal would find no waiter.
        if (qEnvironmentVariable("VESK_AUTOMATION_HOLD_START") == QLatin1String("1") && !self->m_released)
            co_await untilSignal(self, &MinimalStart::released);
#endif
        VESK_AWAIT(self->m_links.finishStartupNavigation());
        self->m_finished = true;
        emit self->finishedChanged();
    }(this));
}

} // namespace vesk
