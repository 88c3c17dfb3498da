/*
 * Finds the name to show for the current country, using one country list shared by the whole
 * process.
 */
#include "app/connection/countrydisplayname.h"

#include "app/connection/countrydetection.h"
#include "app/foundation/localisationcontroller.h"
#include "platform/linuxcountrylist.h"

namespace vesk {

namespace {
std::shared_ptr<CountryList> &countryListSlot() {
    static std::shared_ptr<CountryList> list;
    return list;
}
} // namespace

std::shared_ptr<CountryList> countryList() {
    auto &slot = countryListSlot();
    if (!slot) slot = std::make_shared<LinuxCountryList>();
    return slot;
}

// Passing null empties the slot, and the next countryList() call creates the system's list again.
void setCountryList(std::shared_ptr<CountryList> list) { countryListSlot() = std::move(list); }

QString countryDisplayName(const LocalisationController *localisation) {
    if (!localisation) localisation = findLocalisation();
    // An empty name is treated like a missing one, so the caller gets the translated fallback.
    const std::optional<QString> name = countryList()->name(currentCountryCode(), localisation->language());
    if (name && !name->isEmpty()) return *name;
    return localisation->translate(QStringLiteral("not_applicable"));
}

} // namespace vesk
