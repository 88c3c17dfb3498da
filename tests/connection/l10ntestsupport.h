#pragma once
#include "app/foundation/localisationcontroller.h"
#include "support/asynctest.h"

namespace vesk::test {

// The built-in tables load in the background: waits until every language's table holds the key.
inline bool waitForTables(const LocalisationController &l10n, const QString &key) {
    return waitUntil([&] {
        for (const QString &lang : LocalisationController::supportedLanguages())
            if (!l10n.tables().value(lang).contains(key)) return false;
        return true;
    });
}

} // namespace vesk::test
