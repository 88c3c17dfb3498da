#include "app/ui/privacypolicydialog.h"

#include "app/ui/noticehtml.h"
#include "app/shell/navdeps.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"

namespace vesk {

ConfirmDialog buildPrivacyPolicyDialog(bool barrierDismissible) {
    ConfirmDialog d;
    d.title = navTranslate(QStringLiteral("privacy_policy_title"));
    const QString policy = navTranslate(QStringLiteral("privacy_policy_contents"));
    if (isHtml(policy)) {
        d.contentSource = QStringLiteral("qrc:/qml/PrivacyPolicyContent.qml");
        d.contentProperties = {{QStringLiteral("html"), policy}};
    } else {
        d.content = QStringList{policy};
    }
    d.confirmLabel = navTranslate(QStringLiteral("privacy_policy_agree"));
    d.cancelLabel = navTranslate(QStringLiteral("privacy_policy_decline"));
    d.showCancel = false;
    d.escapeCloses = false;
    d.barrierDismissible = barrierDismissible;
    return d;
}

bool loadPrivacyPolicyAgreed() {
    auto prefs = ServiceRegistry::instance().get<Preferences>();
    return prefs && prefs->value(QStringLiteral("privacyPolicyAgreed")).toBool();
}

} // namespace vesk
