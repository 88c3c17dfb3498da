#pragma once
#include <QString>

#include <exception>

namespace vesk {

class AnalyticsService;

// The one path for errors that escape work nobody awaits: each is logged and
// reported as the analytics event "error_app_async".
class ErrorReporter {
public:
    explicit ErrorReporter(AnalyticsService *analytics = nullptr) : m_analytics(analytics) {}

    void report(const QString &error) const;
    // What a caught exception says; "unknown error" for one that is no std::exception.
    static QString describe(std::exception_ptr error);

private:
    AnalyticsService *m_analytics;
};

} // namespace vesk
