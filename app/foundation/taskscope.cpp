#include "app/foundation/taskscope.h"

#include "app/foundation/waitcancelled.h"

namespace vesk {

namespace {
// Only the GUI thread starts work.
int g_running = 0;
} // namespace

int TaskScope::running() { return g_running; }

TaskScope::TaskScope(const ErrorReporter &reporter) : m_reporter(&reporter) {}

TaskScope::~TaskScope() { *m_alive = false; }

void TaskScope::start(QCoro::Task<> task) {
    // The reporter outlives every scope: the composition root owns it.
    ++g_running;
    [](QCoro::Task<> t, const ErrorReporter *reporter) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const WaitCancelled &) {
            // Its wait was ended as the application goes: no failure.
        } catch (...) {
            reporter->report(ErrorReporter::describe(std::current_exception()));
        }
        --g_running;
    }(std::move(task), m_reporter);
}

} // namespace vesk
