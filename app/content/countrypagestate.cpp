/*
 * Turns the country page's actions into changes of the shared country state and gives the page its
 * translated texts. The automatic flag, the code and the subtitle are read from that state on
 * request, so nothing of them is cached here. Of its own it keeps just the option list and whether
 * the picker is open. Two signals separate the redraws: one for texts and the flag, one for the
 * picker.
 */
#include "app/content/countrypagestate.h"

#include "app/backend/countrydisplayname.h"
#include "app/backend/countrystate.h"
#include "app/content/countrydetector.h"
#include "app/content/warningdialog.h"
#include "app/foundation/localisationcontroller.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "platform/countrylist.h"

namespace vesk {

CountryPageState::CountryPageState(SettingsScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_options(deps.countries, deps.flags, this), m_tasks(deps.errors) {
    connect(&m_deps.l10n, &LocalisationController::changed, this, &CountryPageState::changed);
}

QString CountryPageState::title() const { return m_deps.l10n.translate(QStringLiteral("country_title")); }

QString CountryPageState::automaticTitle() const { return m_deps.l10n.translate(QStringLiteral("country_set_automatically")); }

bool CountryPageState::automatic() const { return m_deps.country.isCountryAuto(); }

QString CountryPageState::countryTitle() const {
    return m_deps.l10n.translateFirst({QStringLiteral("setting_country"), QStringLiteral("menu_country")});
}

QString CountryPageState::countrySubtitle() const { return countryDisplayName(m_deps.l10n, m_deps.country, m_deps.countries); }

QString CountryPageState::searchLabel() const { return m_deps.l10n.translate(QStringLiteral("search_label")); }

void CountryPageState::setAutomatic(bool on) {
    if (on && m_deps.tunnel.tunneled()) {
        showConnectedWarning();
        emit changed(); // the switch goes back to the flag, which stays off
        return;
    }
    // The flag is stored before detection starts, and the page is told without waiting for the
    // detected country.
    m_deps.country.changeCountryAuto(on);
    if (on) m_tasks.start(m_deps.detector.detectCountry());
    emit changed();
}

void CountryPageState::showConnectedWarning() {
    const LocalisationController &l10n = m_deps.l10n;
    m_deps.dialogs.open(buildWarningDialog(l10n.translate(QStringLiteral("country_fetch_failed")),
                                           l10n.translate(QStringLiteral("country_vpn_connected"))));
}

void CountryPageState::openPicker() {
    // A second call while the picker is open returns here, so it does not reload the list and
    // clear a search in progress.
    if (automatic() || m_pickerShown) return;
    // Loaded at each opening, before the signal, so the picker appears with names in the current
    // language.
    m_options.load(m_deps.l10n.language(), m_deps.l10n.getCurrentLocale());
    m_pickerShown = true;
    emit pickerChanged();
}

void CountryPageState::closePicker() {
    if (!m_pickerShown) return;
    m_pickerShown = false;
    emit pickerChanged();
}

void CountryPageState::pickCountry(const QString &code) {
    const QString normalised = CountryList::normaliseCode(code);
    // A code that normalises to nothing leaves the country as it was; the picker closes all the
    // same.
    if (!normalised.isEmpty()) m_deps.country.setCountryCode(normalised);
    closePicker();
}

} // namespace vesk
