/*
 * Wraps a task in a coroutine that turns an escaping exception into text for the log and, if the
 * registry yields an analytics service, for an event.
 */
#include "app/foundation/detach.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/logsink.h"
#include "app/foundation/serviceregistry.h"

#include <exception>

namespace vesk {

void reportAsyncError(const QString &error) {
    logMessage(QStringLiteral("Uncaught error: ") + error);
    if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>())
        analytics->logEvent(QStringLiteral("error_app_async"), {{QStringLiteral("reason"), error}});
}

void detach(QCoro::Task<> task) {
    // The task is a parameter, not a capture: parameters move into the coroutine frame, while the
    // lambda object is gone after this statement.
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            reportAsyncError(QString::fromUtf8(e.what()));
        } catch (...) {
            reportAsyncError(QStringLiteral("unknown error"));
        }
    }(std::move(task));
}

} // namespace vesk
