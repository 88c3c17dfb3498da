#include "app/content/localnotifications.h"

#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"

namespace vesk {

namespace {
bool g_initialized = false;
}

bool notificationsInitialized() { return g_initialized; }

QCoro::Task<> initLocalNotifications(bool force) {
    if (g_initialized) co_return;
    try {
        auto prefs = ServiceRegistry::instance().get<Preferences>();
        const bool agreed = prefs && prefs->value(QStringLiteral("privacyPolicyAgreed")).toBool();
        if (!agreed && !force) co_return;
        g_initialized = true;
    } catch (...) {
        // a later call tries again
    }
}

QCoro::Task<> handleNotificationLaunch() { co_return; }

} // namespace vesk
