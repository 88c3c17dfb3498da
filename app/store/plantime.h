#pragma once
#include <QString>
#include <QStringList>

#include <chrono>

namespace vesk {

class LocalisationController;

// "H:MM:SS": hours without a leading zero, fractions of a second dropped.
QString formatClockTime(std::chrono::milliseconds duration);

// A count of days as the plans show it: the first of the keys with "days"
// (whole days), "day_unit" and "day_plus" ("+" when the seconds are not a
// whole number of days).
QString formatPlanDays(const LocalisationController &l10n, const QStringList &keys, qint64 seconds);

} // namespace vesk
