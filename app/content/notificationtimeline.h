#pragma once
#include "app/content/notificationfilter.h"

#include <QDateTime>
#include <QList>

namespace vesk {

// A filtered notification and the moment it is to be shown; an invalid
// moment when its delay lies beyond what a moment can hold.
struct PlannedNotification {
    ConfiguredNotification record;
    QDateTime fireAt;
};

// When the filtered notifications are shown, counted from the last launch
// (`base`): one-off ones 5 s apart, the first 5 s after the later of `now`
// and launch + 30 s (in whole seconds); delayed ones at launch + their delay
// (7 of their unit when it is no integer), left out when that has passed.
//
// `scale` is how many real seconds one second of this timeline takes: 1 in
// the application, less in whole-process tests that run it faster.
QList<PlannedNotification> planNotifications(const QList<ConfiguredNotification> &records, const QDateTime &base,
                                             const QDateTime &now, double scale = 1.0);

// The length of a delay in seconds: hours, minutes or seconds when the unit
// (any case) names them, days otherwise; none when it overflows.
std::optional<qint64> delaySeconds(qint64 amount, const QString &unit);

} // namespace vesk
