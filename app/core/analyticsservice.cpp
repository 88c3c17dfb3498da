/*
 * Appends each event as one compact JSON line, with the default parameters gathered so far, to the
 * file named by VESK_ANALYTICS_LOG.
 */
#include "app/core/analyticsservice.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk {

QCoro::Task<std::shared_ptr<AnalyticsService>> AnalyticsService::create() {
    co_return std::make_shared<AnalyticsService>();
}

void AnalyticsService::setDefaultEventParameters(const QVariantMap &params) {
    // Merges into the earlier defaults: a repeated key takes the new value, the others stay.
    for (auto it = params.begin(); it != params.end(); ++it) m_defaults.insert(it.key(), it.value());
}

void AnalyticsService::logEvent(const QString &name, const QVariantMap &params) {
    // Read at each event; unset or empty, nothing is written.
    const QByteArray path = qgetenv("VESK_ANALYTICS_LOG");
    if (path.isEmpty()) return;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    QJsonObject line{{"event", name},
                     {"params", QJsonObject::fromVariantMap(params)},
                     {"defaults", QJsonObject::fromVariantMap(m_defaults)}};
    f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace vesk
