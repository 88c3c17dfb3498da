#pragma once
#include <QString>
#include <QVariantMap>

namespace vesk {

// The usage-analytics platform: what the application hands over, already
// normalised. A null QVariant is an absent value. Every call may throw; the
// analytics service swallows it.
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    // Called once per process before the first use, with the project options.
    virtual void initialise(const QVariantMap &options) = 0;
    virtual void logEvent(const QString &name, const QVariantMap &params) = 0;
    // Merged into the parameters attached to every later event; an absent
    // value removes the parameter.
    virtual void setDefaultEventParameters(const QVariantMap &params) = 0;
    virtual void setUserProperty(const QString &name, const QVariant &value) = 0;
    virtual void setUserId(const QVariant &id) = 0;
    virtual void logScreenView(const QString &screenName) = 0;
    virtual void setSessionTimeout(int seconds) = 0;
};

} // namespace vesk
