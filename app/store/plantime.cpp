/*
 * Formats durations for the plan views, as a clock text or as a translated count of days; negative
 * input counts as zero in both.
 */
#include "app/store/plantime.h"

#include "app/foundation/localisationcontroller.h"

namespace vesk {

namespace {
constexpr qint64 kDay = 86400;
}

QString formatClockTime(std::chrono::milliseconds duration) {
    // 3725900 ms becomes 3725 seconds and reads "1:02:05"; hours are not wrapped into days.
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString formatPlanDays(const LocalisationController &l10n, const QStringList &keys, qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    // 90000 seconds give 1 day with "+", 86400 give 1 without it.
    return l10n.translateFirst(keys, {{QStringLiteral("days"), s / kDay},
                                      {QStringLiteral("day_unit"), l10n.translate(QStringLiteral("day_unit"))},
                                      {QStringLiteral("day_plus"), s % kDay != 0 ? QStringLiteral("+") : QString()}});
}

} // namespace vesk
