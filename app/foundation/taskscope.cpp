#include "app/foundation/taskscope.h"

namespace vesk {

TaskScope::TaskScope(const ErrorReporter &reporter) : m_reporter(&reporter) {}

TaskScope::~TaskScope() { *m_alive = false; }

void TaskScope::start(QCoro::Task<> task) {
    // The reporter outlives every scope: the composition root owns it.
    [](QCoro::Task<> t, const ErrorReporter *reporter) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            reporter->report(ErrorReporter::describe(std::current_exception()));
        }
    }(std::move(task), m_reporter);
}

} // namespace vesk
