/*
 * Turns application values into numbers and short texts and hands them to the analytics sink.
 * Event parameters and defaults pass through normaliseEventParameters(), while user properties and
 * the user id are just converted to text. The service keeps its own copy of defaults and user
 * properties to answer queries. Each call to the sink is wrapped, so an exception ends as a log
 * line and not in the caller.
 */
#include "app/foundation/analyticsservice.h"

#include "app/foundation/secrettext.h"

#include "app/foundation/deploymentsettings.h"
#include "app/foundation/logsink.h"

#include <QMetaType>

namespace vesk {

namespace {

// Declared ahead because listText() and textForm() call each other for nested values.
QString textForm(const QVariant &value);

QString listText(const QVariantList &list) {
    QStringList parts;
    for (const QVariant &v : list) parts << textForm(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The text form of a value that is neither text nor number, as the reporting
// code's own printing would give it: lists as [a, b], maps as {k: v}.
QString textForm(const QVariant &value) {
    // Tested before the type, so an absent element inside a list stays visible: 1 and a null give
    // [1, null].
    if (value.isNull()) return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantList:
        return listText(value.toList());
    case QMetaType::QStringList: {
        const QStringList strings = value.toStringList();
        // Wrapped as variants so that both kinds of list share one printed form.
        return listText(QVariantList(strings.begin(), strings.end()));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList parts;
        // QVariantMap iterates in key order, so equal maps give equal text whatever the order of
        // insertion: {a: 1, b: [2, 3]}.
        for (auto it = map.begin(); it != map.end(); ++it) parts << it.key() + QStringLiteral(": ") + textForm(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        return value.toString();
    }
}

// Bool is not listed because the caller converts it before asking. A numeric type missing from
// this list would be sent as text.
bool isNumber(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The platform may fail in any call; usage reports never stop the application.
void swallowed(const char *call) { logMessage(QStringLiteral("Analytics call failed: ") + QLatin1String(call)); }
} // namespace

// All six entries are present even if a setting is missing from the file.
QVariantMap analyticsPlatformOptions(const DeploymentSettings &s) {
    return {{QStringLiteral("apiKey"), s.value(QStringLiteral("analytics_api_key"))},
            {QStringLiteral("appId"), s.value(QStringLiteral("analytics_app_id"))},
            {QStringLiteral("messagingSenderId"), s.value(QStringLiteral("analytics_sender_id"))},
            {QStringLiteral("projectId"), s.value(QStringLiteral("analytics_project_id"))},
            {QStringLiteral("storageBucket"), s.value(QStringLiteral("analytics_storage_bucket"))},
            {QStringLiteral("bundleId"), s.value(QStringLiteral("analytics_bundle_id"))}};
}

QVariantMap normaliseEventParameters(const QVariantMap &params) {
    QVariantMap out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        QVariant v = it.value();
        // Without this test an absent value would reach textForm() and be sent as the text "null".
        if (!v.isNull()) {
            if (v.typeId() == QMetaType::Bool)
                v = v.toBool() ? 1 : 0;
            else if (v.typeId() != QMetaType::QString && !isNumber(v))
                v = textForm(v);
            // This is a separate test and not a further branch, so text just made from a list or
            // map gets the same treatment as text that was passed in.
            if (v.typeId() == QMetaType::QString) {
                // withoutSecrets() must see the whole text. If the cut came first, it could split
                // a secret into a piece that is no longer recognised.
                const QString s = withoutSecrets(v.toString());
                v = s;
                if (s.length() > 100) v = s.left(100);
            }
        }
        out.insert(it.key(), v);
    }
    return out;
}

// The sink must not be null, since the catch blocks handle exceptions only. If initialise()
// throws, construction goes on and later calls are still passed to the sink.
AnalyticsService::AnalyticsService(std::shared_ptr<AnalyticsSink> sink, const QVariantMap &platformOptions)
    : m_sink(std::move(sink)) {
    try {
        m_sink->initialise(platformOptions);
    } catch (...) {
        swallowed("initialise");
    }
    setUserProperty(QStringLiteral("type"), QVariant());
    // Sends an absent value under each of these names. The names also enter m_defaults, so
    // hasDefaultParameter("langCode") is true from here on although no value is known yet.
    QVariantMap cleared;
    for (const char *name : {"string", "int", "long", "double", "bool", "deviceModel", "langCode", "nodeName", "nodeType",
                             "osVersion", "testHost", "url_source", "test_host"})
        cleared.insert(QLatin1String(name), QVariant());
    setDefaultEventParameters(cleared);
}

// The defaults are not merged in here; the sink received them through setDefaultEventParameters().
void AnalyticsService::logEvent(const QString &name, const QVariantMap &params) {
    try {
        m_sink->logEvent(name, normaliseEventParameters(params));
    } catch (...) {
        swallowed("logEvent");
    }
}

void AnalyticsService::setDefaultEventParameters(const QVariantMap &params) {
    try {
        const QVariantMap normalised = normaliseEventParameters(params);
        // Merges by key, so earlier defaults under other names stay: {a: 1} followed by {b: 2}
        // leaves both in m_defaults, while the sink is handed only {b: 2}. The map is updated
        // first and keeps the values even if the sink throws.
        for (auto it = normalised.begin(); it != normalised.end(); ++it) m_defaults.insert(it.key(), it.value());
        m_sink->setDefaultEventParameters(normalised);
    } catch (...) {
        swallowed("setDefaultEventParameters");
    }
}

void AnalyticsService::setUserProperty(const QString &name, const QVariant &value) {
    try {
        // The stored copy keeps its type while the sink gets text: the number 5 is kept as 5 and
        // sent as "5".
        m_userProperties.insert(name, value);
        m_sink->setUserProperty(name, value.isNull() ? QVariant() : QVariant(value.toString()));
    } catch (...) {
        swallowed("setUserProperty");
    }
}

void AnalyticsService::setAnalyticsUserId(const QVariant &id) {
    try {
        // The id shares the map with the user properties, so "uid" is a reserved name there.
        // hasUserProperty("uid") is true after any call, even one with a null id.
        m_userProperties.insert(QStringLiteral("uid"), id);
        m_sink->setUserId(id.isNull() ? QVariant() : QVariant(id.toString()));
    } catch (...) {
        swallowed("setAnalyticsUserId");
    }
}

void AnalyticsService::logScreenView(const QString &routeName) {
    try {
        // A page without a name is not reported.
        if (!routeName.isEmpty()) m_sink->logScreenView(routeName);
    } catch (...) {
        swallowed("logScreenView");
    }
}

void AnalyticsService::setSessionTimeout(int seconds) {
    try {
        m_sink->setSessionTimeout(seconds);
    } catch (...) {
        swallowed("setSessionTimeout");
    }
}

// The value stays a number, but the item list is turned into one text and falls under the
// 100-character limit.
void AnalyticsService::logBeginCheckout(double value, const QString &currency, const QVariantList &items) {
    logEvent(QStringLiteral("begin_checkout"),
             {{QStringLiteral("value"), value}, {QStringLiteral("currency"), currency}, {QStringLiteral("items"), items}});
}

} // namespace vesk
