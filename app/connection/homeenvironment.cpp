/*
 * Checks an environment before the home state uses it, so that a forgotten entry fails when the
 * page is built and not at some later press.
 */
#include "app/connection/homeenvironment.h"

#include <stdexcept>
#include <string>

namespace vesk {

void HomeEnvironment::requireComplete() const {
    // One row per entry that has to be filled; an empty std::function or optional counts as unset.
    // A member added to the struct needs a row here, or its absence goes unnoticed. The two
    // durations have defaults and need none.
    const std::pair<const char *, bool> entries[] = {
        {"tunnel", tunnel != nullptr},
        {"l10n", l10n != nullptr},
        {"errors", errors != nullptr},
        {"activity", activity != nullptr},
        {"account", bool(account)},
        {"refreshUserStatus", bool(refreshUserStatus)},
        {"refreshUserStatusAtMost", bool(refreshUserStatusAtMost)},
        {"nodes", nodes != nullptr},
        {"hosts", hosts != nullptr},
        {"recheckHostsSilently", bool(recheckHostsSilently)},
        {"analytics", analytics != nullptr},
        {"dialogs", dialogs != nullptr},
        {"ads", ads != nullptr},
        {"guest", guest.has_value()},
        {"timeLeft", timeLeft.has_value()},
        {"footerAds", footerAds.has_value()},
        {"checkIn", checkIn.has_value()},
        {"menuOffersTopSites", bool(menuOffersTopSites)},
        {"prefs", prefs != nullptr},
        {"sitesDialog", sitesDialog != nullptr},
        {"refreshRemoteConfigAtMost60s", bool(refreshRemoteConfigAtMost60s)},
        {"startPeriodicHostCheck", bool(startPeriodicHostCheck)},
        {"discovery", discovery != nullptr},
        {"watchHolders", bool(watchHolders)},
        {"showHomePopups", bool(showHomePopups)},
        {"navigator", navigator != nullptr},
        {"showHomeNotice", bool(showHomeNotice)},
        {"homeNotice", homeNotice != nullptr},
        {"config", config != nullptr},
        {"urls", urls != nullptr},
        {"menus", menus != nullptr},
        {"firstFrameDrawn", bool(firstFrameDrawn)},
        {"purchases", purchases != nullptr},
    };
    // Stops at the first gap in table order: with both nodes and urls unset, the message is "home
    // environment lacks nodes".
    for (const auto &[name, set] : entries)
        if (!set) throw std::logic_error(std::string("home environment lacks ") + name);
}

} // namespace vesk
