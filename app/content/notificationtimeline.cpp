#include "app/content/notificationtimeline.h"

#include <QSet>

#include <cmath>

namespace vesk {

namespace {
constexpr qint64 kFirstAfterLaunchSeconds = 30;
constexpr qint64 kOneOffSpacingSeconds = 5;
constexpr qint64 kDefaultDelay = 7;
// Moments beyond this many milliseconds from the epoch are not kept.
constexpr double kLatestMs = double(qint64(1) << 53);

// base + ms of the timeline, in real time; invalid when out of range.
QDateTime realMoment(const QDateTime &base, double timelineMs, double scale) {
    const double at = double(base.toMSecsSinceEpoch()) + timelineMs * scale;
    if (!std::isfinite(at) || std::fabs(at) > kLatestMs) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(at)), Qt::UTC);
}
} // namespace

std::optional<qint64> delaySeconds(qint64 amount, const QString &unit) {
    static const QSet<QString> hours{QStringLiteral("h"), QStringLiteral("hour"), QStringLiteral("hours")};
    static const QSet<QString> minutes{QStringLiteral("m"), QStringLiteral("min"), QStringLiteral("minute"), QStringLiteral("minutes")};
    static const QSet<QString> seconds{QStringLiteral("s"), QStringLiteral("sec"), QStringLiteral("second"), QStringLiteral("seconds")};
    const QString u = unit.toLower();
    const qint64 factor = hours.contains(u) ? 3600 : minutes.contains(u) ? 60 : seconds.contains(u) ? 1 : 86400;
    qint64 out = 0;
    if (__builtin_mul_overflow(amount, factor, &out)) return std::nullopt;
    return out;
}

QList<PlannedNotification> planNotifications(const QList<ConfiguredNotification> &records, const QDateTime &base,
                                             const QDateTime &now, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    // Everything is counted on the timeline that starts at the launch.
    const double elapsedMs = double(base.msecsTo(now)) / scale;
    const double untilFirstMs = double(kFirstAfterLaunchSeconds) * 1000 - elapsedMs;
    // Whole seconds from now until launch + 30 s, not less than 0.
    qint64 offset = untilFirstMs > 0 ? qint64(std::floor(untilFirstMs / 1000)) : 0;

    QList<PlannedNotification> out;
    for (const ConfiguredNotification &record : records) {
        if (record.delayed) {
            const std::optional<qint64> delay = delaySeconds(record.delayTime.value_or(kDefaultDelay), record.delayUnit);
            const double delayMs = delay ? double(*delay) * 1000 : kLatestMs * 2;
            if (delay && delayMs <= elapsedMs) continue; // its moment has passed
            out << PlannedNotification{record, realMoment(base, delayMs, scale)};
        } else {
            offset += kOneOffSpacingSeconds;
            out << PlannedNotification{record, realMoment(base, elapsedMs + double(offset) * 1000, scale)};
        }
    }
    return out;
}

} // namespace vesk
