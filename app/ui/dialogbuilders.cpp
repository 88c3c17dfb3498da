/*
 * Turns translated texts into dialog descriptions for common outcomes. Apart from the loading
 * spinner, which is opened at once, nothing is shown here: the caller gets a plain AppDialog or
 * ConfirmDialog, may still change it, and passes it to DialogService. Texts are looked up while
 * building, so a later language change does not reach a description already made.
 */
#include "app/ui/dialogbuilders.h"

#include "app/foundation/localisationcontroller.h"
#include "app/ui/theme.h"

namespace vesk {

namespace {
const QString kEmpty;
QColor primary() { return QColor::fromRgba(Theme::kBrand); }
} // namespace

DialogHandle showLoadingDialog(DialogService &dialogs) {
    AppDialog d;
    d.icon = DialogIcon::progress(4);
    d.hideDismissButton = true;
    // With the dismiss button hidden, these two flags close the remaining ways out, since
    // dismissRequested checks one for a tap outside and the other for escape.
    d.barrierDismissible = false;
    d.escapeCloses = false;
    // Dropping the handle does not close the dialog, so the caller has to keep it and call close
    // on every path, failures included.
    return dialogs.open(d);
}

// The operation is a key prefix: "login" looks up "login_success_title" and "login_success_msg".
AppDialog buildOperationSucceededDialog(const LocalisationController &l10n, const QString &operation) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, primary());
    d.title = l10n.translate(operation + QStringLiteral("_success_title"));
    d.message = l10n.translate(operation + QStringLiteral("_success_msg"), {}, kEmpty);
    return d;
}

AppDialog buildOperationFailedDialog(const LocalisationController &l10n, const QString &operation) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = l10n.translate(operation + QStringLiteral("_failed_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = l10n.translate(operation + QStringLiteral("_failed_msg"), {}, kEmpty);
    return d;
}

AppDialog buildRepairSuccessDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, primary());
    d.title = l10n.translate(QStringLiteral("repair_network_success_title"));
    d.message = l10n.translate(QStringLiteral("repair_network_succes_desc"), {}, kEmpty);
    return d;
}

AppDialog buildRepairNetworkDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.title = l10n.translateFirst({QStringLiteral("repair_network_title"), QStringLiteral("repair_network")});
    d.message = l10n.translate(QStringLiteral("repair_network_desc"), {}, kEmpty);
    d.showCloseIcon = true;
    // The dismiss button doubles as the go-ahead: it yields true, while the close icon, a tap
    // outside or escape yield an invalid result.
    d.dismissText = l10n.translate(QStringLiteral("repair_network"));
    return d;
}

AppDialog buildNoticeListDialog(const LocalisationController &l10n, const QString &homeNotice, const QString &shopNotice) {
    AppDialog d;
    d.title = l10n.translate(QStringLiteral("notice_contact_title"));
    // Empty notices are filtered here because messageList keeps empty entries of messages; home
    // comes before shop.
    for (const QString &n : {homeNotice, shopNotice})
        if (!n.isEmpty()) d.messages << n;
    if (d.messages.isEmpty()) d.messages << l10n.translate(QStringLiteral("no_notice"));
    d.messageAlign = AppDialog::Align::Start;
    return d;
}

AppDialog DeviceLoggedOutDialog(const LocalisationController &l10n) {
    return buildErrorDialog(l10n, QStringLiteral("device_logged_out_title"), QStringLiteral("device_logged_out_msg"));
}

AppDialog buildErrorDialog(const LocalisationController &l10n, const QString &titleKey, const QString &messageKey) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = l10n.translate(titleKey);
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = l10n.translate(messageKey);
    return d;
}

ConfirmDialog buildLinkSignOutDialog(const LocalisationController &l10n) {
    ConfirmDialog d;
    d.title = l10n.translate(QStringLiteral("link_logout_title"));
    d.content << l10n.translate(QStringLiteral("link_logout_msg"));
    return d;
}

} // namespace vesk
