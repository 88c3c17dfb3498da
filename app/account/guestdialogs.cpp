/*
 * Builds the dialogs about guest mode and required accounts as plain AppDialog values; showing
 * them and acting on their result is left to the caller. The prompts that lead to registration or
 * login share promptTo and add their own texts, while the success and switched-off notices have a
 * single button and let the configuration replace their message. The guest offer differs in that a
 * QML component supplies its body.
 */
#include "app/account/guestdialogs.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/theme.h"

namespace vesk {

namespace {

QColor errorRed() { return QColor::fromRgba(kErrorRed); }

// The two ways on from a prompt: the dialog's own full-width button leads
// to registration, the one under it to login.
AppDialog promptTo(const QString &registerText, const QString &loginText) {
    // Title, message and icon stay unset for the caller to fill in. The login button carries
    // kPromptLogin as its result, which is how a caller tells it from the dismiss button.
    AppDialog d;
    d.showCloseIcon = true;
    d.dismissText = registerText;
    d.dismissFullWidth = true;
    d.extraButton = DialogButton{loginText, kPromptLogin, true};
    return d;
}

// A message the configuration may give in place of the built-in one.
QString configuredOr(const ConfigValues &config, const LocalisationController &l10n, const QString &key) {
    // The same key is looked up in the configuration and in the translations. An empty configured
    // text counts as not given, so the dialog does not end up with a blank message.
    const std::optional<QString> configured = config.value(key);
    return configured && !configured->isEmpty() ? *configured : l10n.translate(key);
}

} // namespace

AppDialog AccountRequiredDialog(const LocalisationController &l10n, QColor barrier) {
    // Each button names two keys in order of preference; the second is the one the guest status
    // and guest failure prompts use for the same button.
    AppDialog d = promptTo(l10n.translateFirst({QStringLiteral("account_required_register"), QStringLiteral("no_account_signup_button")}),
                           l10n.translateFirst({QStringLiteral("account_required_login"), QStringLiteral("login_existing_account")}));
    d.title = l10n.translate(QStringLiteral("account_required_title"));
    d.message = l10n.translate(QStringLiteral("account_required_msg"));
    d.barrierColor = barrier;
    return d;
}

AppDialog GuestStatusDialog(const LocalisationController &l10n) {
    AppDialog d = promptTo(l10n.translate(QStringLiteral("no_account_signup_button")),
                           l10n.translate(QStringLiteral("login_existing_account")));
    d.title = l10n.translate(QStringLiteral("guest_status_title"));
    d.message = l10n.translate(QStringLiteral("guest_status_msg"));
    return d;
}

AppDialog GuestFailedDialog(const LocalisationController &l10n, const QString &message) {
    AppDialog d = promptTo(l10n.translate(QStringLiteral("no_account_signup_button")),
                           l10n.translate(QStringLiteral("login_existing_account")));
    d.icon = DialogIcon::picture(kErrorPicture, errorRed());
    d.title = l10n.translate(QStringLiteral("guest_mode_failed_title"));
    d.titleColor = errorRed();
    // Shown as passed in, without translation, so the caller resolves any localisation key
    // beforehand.
    d.message = message;
    return d;
}

AppDialog GuestSuccessDialog(const LocalisationController &l10n, const ConfigValues &config) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
    d.title = l10n.translate(QStringLiteral("guest_mode_success_title"));
    d.message = configuredOr(config, l10n, QStringLiteral("guest_mode_success_msg"));
    // No extra button is set, so this dialog offers no way on to login or registration.
    d.dismissFullWidth = true;
    return d;
}

AppDialog GuestModeOffDialog(const LocalisationController &l10n, const ConfigValues &config) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, errorRed());
    d.title = l10n.translate(QStringLiteral("guest_mode_off_title"));
    d.titleColor = errorRed();
    d.message = configuredOr(config, l10n, QStringLiteral("guest_mode_off_msg"));
    d.dismissFullWidth = true;
    return d;
}

AppDialog GuestOfferDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.contentSource = QStringLiteral("qrc:/Vesk/GuestOfferContent.qml");
    QVariantMap texts;
    // Each translation is stored under its own localisation key, so the body can look texts up by
    // key. A further text for the body has to be added to this list.
    for (const char *key : {"guest_trial", "guest_trial_desc", "connect_or_label", "login_existing_account",
                            "login_existing_account_desc", "have_no_account", "login_register"})
        texts.insert(QString::fromLatin1(key), l10n.translate(QString::fromLatin1(key)));
    d.contentProperties = {{QStringLiteral("texts"), texts}};
    return d;
}

} // namespace vesk
