/*
 * Turns a caught exception into text and sends error text to the log first, then to analytics when
 * a service was given.
 */
#include "app/foundation/errorreporter.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/logsink.h"

namespace vesk {

void ErrorReporter::report(const QString &error) const {
    logMessage(QStringLiteral("Uncaught error: ") + error);
    if (m_analytics) m_analytics->logEvent(QStringLiteral("error_app_async"), {{QStringLiteral("reason"), error}});
}

QString ErrorReporter::describe(std::exception_ptr error) {
    try {
        // Rethrowing a null pointer is undefined, so a null one skips this and falls through to
        // "unknown error".
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace vesk
