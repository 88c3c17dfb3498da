/*
 * Keeps analytics calls in memory so that tests can look at them. Each override runs check()
 * first, so a call made while failing is set throws before it leaves any record. Default
 * parameters are merged over time, and an event is stored together with the defaults in force at
 * that moment.
 */
#pragma once
#include "platform/analyticssink.h"

#include <QList>
#include <stdexcept>

namespace vesk {

// Records every platform call: for tests. Can be told to fail every call.
class MemoryAnalyticsSink : public AnalyticsSink {
public:
    struct Event {
        QString name;
        QVariantMap params;
        QVariantMap defaults;
    };

    void initialise(const QVariantMap &options) override {
        check();
        ++initialisations;
        this->options = options;
    }
    void logEvent(const QString &name, const QVariantMap &params) override {
        check();
        // Stores a copy of the defaults, so later changes to them do not alter events already
        // recorded.
        events.append({name, params, defaults});
    }
    void setDefaultEventParameters(const QVariantMap &params) override {
        check();
        // The call is kept as it came, nulls included, while defaults holds the merged outcome.
        // Setting app to "vesk" and then to null leaves two entries here and no app in defaults.
        defaultCalls.append(params);
        for (auto it = params.begin(); it != params.end(); ++it) {
            if (it.value().isNull())
                defaults.remove(it.key());
            else
                defaults.insert(it.key(), it.value());
        }
    }
    void setUserProperty(const QString &name, const QVariant &value) override {
        check();
        userProperties.append({name, value});
    }
    void setUserId(const QVariant &id) override {
        check();
        userIds.append(id);
    }
    void logScreenView(const QString &screenName) override {
        check();
        screens.append(screenName);
    }
    void setSessionTimeout(int seconds) override {
        check();
        sessionTimeout = seconds;
    }

    bool failing = false;
    int initialisations = 0;
    // Stays -1 until a timeout is set.
    int sessionTimeout = -1;
    QVariantMap options;
    QList<Event> events;
    QList<QVariantMap> defaultCalls;
    QVariantMap defaults;
    QList<QPair<QString, QVariant>> userProperties;
    QList<QVariant> userIds;
    QStringList screens;

private:
    void check() const {
        if (failing) throw std::runtime_error("analytics platform unavailable");
    }
};

} // namespace vesk
