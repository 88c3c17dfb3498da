#include "app/content/localnotifications.h"

#include "app/foundation/preferences.h"

namespace vesk {

QCoro::Task<> LocalNotifications::initialise(bool force) {
    if (m_initialised) co_return;
    const bool agreed = m_prefs.value(QStringLiteral("privacyPolicyAgreed")).toBool();
    if (!agreed && !force) co_return;
    m_initialised = true;
}

QCoro::Task<> LocalNotifications::handleNotificationLaunch() { co_return; }

QCoro::Task<std::optional<bool>> LocalNotifications::notificationsAllowed() { co_return std::nullopt; }

} // namespace vesk
