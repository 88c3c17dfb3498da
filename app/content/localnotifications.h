#pragma once
#include <QCoro/QCoroTask>

namespace vesk {
// Initialises local notifications at most once per process; without consent
// only a forced call does.
QCoro::Task<> initLocalNotifications(bool force = false);
QCoro::Task<> handleNotificationLaunch();
bool notificationsInitialized();
} // namespace vesk
