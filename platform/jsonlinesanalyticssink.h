#pragma once
#include "platform/analyticssink.h"

namespace vesk {

// The Linux analytics platform: appends one JSON object per line to the file
// named by $VESK_ANALYTICS_LOG (nothing at all when unset), so that tests and
// checks of the running application can read what was reported:
//   {"event":name,"params":{...},"defaults":{...}}
//   {"default_event_parameters":{...}}
//   {"user_property":name,"value":value}
//   {"user_id":id}
//   {"session_timeout":seconds}
// A screen view is the event "screen_view" with "screen_name".
class JsonLinesAnalyticsSink : public AnalyticsSink {
public:
    // An empty path turns the sink off.
    explicit JsonLinesAnalyticsSink(QString path);
    static QString pathFromEnvironment();

    void initialise(const QVariantMap &options) override;
    void logEvent(const QString &name, const QVariantMap &params) override;
    void setDefaultEventParameters(const QVariantMap &params) override;
    void setUserProperty(const QString &name, const QVariant &value) override;
    void setUserId(const QVariant &id) override;
    void logScreenView(const QString &screenName) override;
    void setSessionTimeout(int seconds) override;

    const QVariantMap &defaults() const { return m_defaults; }

private:
    void append(const QByteArray &line);
    QString m_path;
    QVariantMap m_defaults;
};

} // namespace vesk
