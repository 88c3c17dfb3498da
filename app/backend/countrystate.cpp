/*
 * Splits the stored country preference into a code and an automatic flag, each cached at first
 * use, and writes both back as one text. Changes made by the user are saved before listeners are
 * told, so a listener reads the new state.
 */
#include "app/backend/countrystate.h"

#include "app/backend/apiclient.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"

namespace vesk {

namespace {
const QString kCountryPreference = QStringLiteral("countryCode");
const QString kAutoSuffix = QStringLiteral("_auto");
} // namespace

std::optional<QString> CountryState::storedPreference() const {
    if (!m_prefs.contains(kCountryPreference)) return std::nullopt;
    return m_prefs.value(kCountryPreference).toString();
}

QString CountryState::currentCountryCode() {
    // "US_auto" gives "US"; with nothing stored the code is empty.
    if (!m_code) m_code = storedPreference().value_or(QString()).remove(kAutoSuffix);
    return *m_code;
}

bool CountryState::isCountryAuto() {
    if (!m_automatic) {
        const std::optional<QString> stored = storedPreference();
        // A country that was never stored counts as automatic.
        m_automatic = !stored || stored->contains(kAutoSuffix);
    }
    return *m_automatic;
}

void CountryState::saveCountryCode() {
    // Both getters load their half from the old value before it is overwritten.
    m_prefs.setValue(kCountryPreference, currentCountryCode() + (isCountryAuto() ? kAutoSuffix : QString()));
}

void CountryState::changeCountryAuto(bool automatic) {
    if (automatic == isCountryAuto()) return;
    m_automatic = automatic;
    saveCountryCode();
    m_l10n.notifyListeners();
}

void CountryState::setCountryCode(const QString &code) {
    if (code == currentCountryCode()) return;
    m_code = code;
    saveCountryCode();
    FetchMarkOptions all;
    all.all = true;
    m_api.markFetched(QStringLiteral("node_list"), all);
    m_l10n.notifyListeners();
}

} // namespace vesk
