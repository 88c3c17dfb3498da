/*
 * Describes a consent dialog from translated texts and reads the stored answer. The builder
 * neither shows the dialog nor saves the choice; that is left to its callers.
 */
#include "app/ui/privacypolicydialog.h"

#include "app/ui/noticehtml.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"

namespace vesk {

ConfirmDialog buildPrivacyPolicyDialog(const LocalisationController &l10n, const ConfigValues &config, bool barrierDismissible) {
    ConfirmDialog d;
    d.title = l10n.translate(QStringLiteral("privacy_policy_title"));
    const QString policy = l10n.translate(QStringLiteral("privacy_policy_contents"));
    // The translated text itself picks the form: HTML goes to a QML component through its html
    // property, anything else becomes a one-entry content list, so only one of the two is filled.
    if (isHtml(config, policy)) {
        d.contentSource = QStringLiteral("qrc:/Vesk/PrivacyPolicyContent.qml");
        d.contentProperties = {{QStringLiteral("html"), policy}};
    } else {
        d.content = QStringList{policy};
    }
    d.confirmLabel = l10n.translate(QStringLiteral("privacy_policy_agree"));
    d.cancelLabel = l10n.translate(QStringLiteral("privacy_policy_decline"));
    d.showCancel = false;
    d.escapeCloses = false;
    d.barrierDismissible = barrierDismissible;
    return d;
}

bool loadPrivacyPolicyAgreed(const Preferences &prefs) { return prefs.value(QStringLiteral("privacyPolicyAgreed")).toBool(); }

} // namespace vesk
