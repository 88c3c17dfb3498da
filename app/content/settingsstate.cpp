/*
 * Backs the settings page with its texts and actions. The text getters keep no copies: they ask
 * the localisation, tunnel and country services at each call, and the changed signal is passed on
 * when the language or the tunnel state changes so that the page can read again. Switching the
 * routing mode starts the change in the tunnel service and may open a tip, whose opt-out is kept
 * both in the preferences and in a member.
 */
#include "app/content/settingsstate.h"

#include "app/backend/countrydisplayname.h"
#include "app/content/warningdialog.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

#include <QPointer>

namespace vesk {

namespace {
const QString kHideRouteModeTip = QStringLiteral("hideRouteModeTip");
} // namespace

// Whether the routing card is shown is settled once here, from the absence of the core library.
// The tip's opt-out is loaded here too, and an absent preference means that the tip is shown.
SettingsState::SettingsState(SettingsScreenDeps deps, QObject *parent)
    : QObject(parent), m_deps(deps), m_routingCardShown(!deps.tunnel.coreLibraryPresent()),
      m_hideRoutingTip(deps.prefs.boolValue(kHideRouteModeTip).value_or(false)), m_tasks(deps.errors) {
    connect(&m_deps.l10n, &LocalisationController::changed, this, &SettingsState::changed);
    connect(&m_deps.tunnel, &TunnelService::stateChanged, this, &SettingsState::changed);
}

QString SettingsState::title() const { return m_deps.l10n.translate(QStringLiteral("setting_title")); }

QString SettingsState::routingTitle() const { return m_deps.l10n.translate(QStringLiteral("setting_routing_mode")); }

bool SettingsState::globalMode() const { return m_deps.tunnel.currentGlobalMode(); }

QString SettingsState::routingSubtitle() const {
    return m_deps.l10n.translate(globalMode() ? QStringLiteral("global_mode") : QStringLiteral("split_mode"));
}

QString SettingsState::languageTitle() const {
    return m_deps.l10n.translateFirst({QStringLiteral("setting_language"), QStringLiteral("menu_language")});
}

// The language code is its own key: "en" shows the text of the key "en".
QString SettingsState::languageSubtitle() const { return m_deps.l10n.translate(m_deps.l10n.language()); }

QString SettingsState::countryTitle() const {
    return m_deps.l10n.translateFirst({QStringLiteral("setting_country"), QStringLiteral("menu_country")});
}

QString SettingsState::countrySubtitle() const { return countryDisplayName(m_deps.l10n, m_deps.country, m_deps.countries); }

QString SettingsState::deviceListTitle() const { return m_deps.l10n.translate(QStringLiteral("device_list")); }

void SettingsState::switchRoutingMode(bool global) {
    // The change is not awaited, so the tip can open before it has finished, and opens even if it
    // fails.
    m_tasks.start(m_deps.tunnel.changeRoutingMode(global));
    if (!m_hideRoutingTip) showRoutingTip();
}

void SettingsState::showRoutingTip() {
    const LocalisationController &l10n = m_deps.l10n;
    AppDialog tip = buildWarningDialog(l10n.translate(QStringLiteral("routing_mode_title")),
                                       l10n.translate(QStringLiteral("routing_mode_body")));
    tip.dismissText = l10n.translate(QStringLiteral("confirm"));
    tip.doNotShowAgainValue = m_hideRoutingTip;
    tip.doNotShowAgainLabel = l10n.translate(QStringLiteral("not_show_again"));
    // The box outlives the page when the page closes under the dialog; the
    // preference is written either way.
    tip.onDoNotShowAgainChanged = [self = QPointer<SettingsState>(this), prefs = &m_deps.prefs](bool hide) {
        // The preferences are captured on their own so that this works after the page is gone;
        // they must outlive the dialog. Clearing the tick writes false, so the tip returns at the
        // next switch.
        prefs->setValue(kHideRouteModeTip, hide);
        if (!self) return;
        self->m_hideRoutingTip = hide;
        emit self->changed();
    };
    m_deps.dialogs.open(tip);
}

// The name must match the one registerSettingsRoutes adds, as must "country" below.
void SettingsState::openLanguages() { m_deps.navigator.startOpenRoute(QStringLiteral("languages")); }

void SettingsState::openCountry() { m_deps.navigator.startOpenRoute(QStringLiteral("country")); }

void SettingsState::openDeviceList() { m_deps.navigator.startOpenRoute(QStringLiteral("unbind")); }

} // namespace vesk
