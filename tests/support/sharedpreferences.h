#pragma once
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "support/asynctest.h"

#include <memory>

namespace vesk::test {

// The registry's preferences, created and registered on first use, so tests
// that read process-wide values through the registry share one store.
inline std::shared_ptr<Preferences> sharedPreferences() {
    auto &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);
    auto prefs = registry.get<Preferences>();
    if (!prefs) {
        prefs = runTask(Preferences::create());
        registry.registerInstance<Preferences>(QStringLiteral("Preferences"), prefs);
    }
    return prefs;
}

} // namespace vesk::test
