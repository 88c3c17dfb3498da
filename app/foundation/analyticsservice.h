#pragma once
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "platform/analyticssink.h"

namespace vesk {

class DeploymentSettings;

// Booleans become 1 or 0, numbers stay numbers, other present values that are
// not text become their text, and texts longer than 100 characters are cut.
// A null QVariant is an absent value and stays absent.
QVariantMap normaliseEventParameters(const QVariantMap &params);

// The analytics platform's project options from the deployment settings.
QVariantMap analyticsPlatformOptions(const DeploymentSettings &settings);

// Usage events with default event parameters and user properties. Every call
// swallows its own failures.
class AnalyticsService : public QObject {
    Q_OBJECT
public:
    // Initialises the platform with the project options; one service per process.
    explicit AnalyticsService(std::shared_ptr<AnalyticsSink> sink, const QVariantMap &platformOptions = {});

    void logEvent(const QString &name, const QVariantMap &params = {});
    void setDefaultEventParameters(const QVariantMap &params);
    void setUserProperty(const QString &name, const QVariant &value);
    void setAnalyticsUserId(const QVariant &id);
    bool hasDefaultParameter(const QString &name) const { return m_defaults.contains(name); }
    bool hasUserProperty(const QString &name) const { return m_userProperties.contains(name); }
    // Reported by the router's observer when a named page becomes the visible one.
    void logScreenView(const QString &routeName);
    void setSessionTimeout(int seconds);
    // The commerce event of the store's checkout.
    void logBeginCheckout(double value, const QString &currency, const QVariantList &items);

    // Every default parameter sent so far with its last value (absent ones too).
    QVariantMap defaultEventParameters() const { return m_defaults; }
    QVariantMap userProperties() const { return m_userProperties; }

private:
    std::shared_ptr<AnalyticsSink> m_sink;
    QVariantMap m_defaults;
    QVariantMap m_userProperties;
};

} // namespace vesk
