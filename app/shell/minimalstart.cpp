#include "app/shell/minimalstart.h"

#include "app/shell/deeplinks.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace vesk {

MinimalStart &MinimalStart::instance() {
    static MinimalStart *s = new MinimalStart();
    return *s;
}

void MinimalStart::release() {
    m_released = true;
    emit released();
}

void MinimalStart::start() {
    if (m_started) return;
    m_started = true;
    detach([](MinimalStart *self) -> QCoro::Task<> {
#ifdef VESK_AUTOMATION
        if (qEnvironmentVariable("VESK_AUTOMATION_HOLD_START") == QLatin1String("1") && !self->m_released)
            co_await qCoro(self, &MinimalStart::released);
#endif
        co_await DeepLinks::instance().finishStartupNavigation();
        self->m_finished = true;
        emit self->finishedChanged();
    }(this));
}

} // namespace vesk
