#pragma once
#include <QCoro/QCoroTask>

#include <optional>

namespace vesk {

class Preferences;

// The local notifications facility of this run: initialised at most once,
// and without consent only by a forced call.
class LocalNotifications {
public:
    explicit LocalNotifications(const Preferences &prefs) : m_prefs(prefs) {}

    QCoro::Task<> initialise(bool force = false);
    // A launch caused by tapping a notification.
    QCoro::Task<> handleNotificationLaunch();
    bool initialised() const { return m_initialised; }
    // Whether the desktop lets the application post notifications; none when
    // no notification service answers.
    QCoro::Task<std::optional<bool>> notificationsAllowed();

private:
    const Preferences &m_prefs;
    bool m_initialised = false;
};

} // namespace vesk
