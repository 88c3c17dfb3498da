#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace vesk {

// Usage events with default event parameters and user properties. Every call
// swallows its own failures.
class AnalyticsService : public QObject {
    Q_OBJECT
public:
    static QCoro::Task<std::shared_ptr<AnalyticsService>> create();

    void logEvent(const QString &name, const QVariantMap &params = {});
    void setDefaultEventParameters(const QVariantMap &params);
    QVariantMap defaultEventParameters() const { return m_defaults; }

private:
    QVariantMap m_defaults;
};

} // namespace vesk
