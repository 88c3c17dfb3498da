/*
 * Switches the application's language from the languages page and confirms it for a short time.
 * The timer itself is the snack bar's visibility, so there is no separate flag to keep in step.
 */
#include "app/content/languagesstate.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/localisationcontroller.h"

namespace vesk {

LanguagesState::LanguagesState(SettingsScreenDeps deps, QObject *parent) : QObject(parent), m_deps(deps) {
    m_snackTimer.setSingleShot(true);
    m_snackTimer.setInterval(kSnackTime);
    // A single-shot timer is already inactive when it reports its timeout, so snackShown() reads
    // false by then.
    connect(&m_snackTimer, &QTimer::timeout, this, &LanguagesState::snackChanged);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &LanguagesState::changed);
}

QString LanguagesState::title() const { return m_deps.l10n.translate(QStringLiteral("languages_title")); }

QStringList LanguagesState::codes() const { return LocalisationController::supportedLanguages(); }

QString LanguagesState::current() const { return m_deps.l10n.language(); }

QString LanguagesState::nameOf(const QString &code) const {
    return m_deps.l10n.translateIn(code, {}, code, m_deps.l10n.tables());
}

void LanguagesState::choose(const QString &code) {
    if (m_deps.l10n.switchLanguage(code)) {
        // Translated after the switch, so the confirmation appears in the new language.
        m_snackText = m_deps.l10n.translate(QStringLiteral("language_set"), {{QStringLiteral("lang"), m_deps.l10n.translate(code)}});
        // Starting a running timer restarts it, giving a second switch its full 4000 ms.
        m_snackTimer.start();
        emit snackChanged();
    }
    m_deps.analytics.logEvent(QStringLiteral("lang_code_switch"), {{QStringLiteral("type"), code}});
}

} // namespace vesk
