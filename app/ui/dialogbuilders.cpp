#include "app/ui/dialogbuilders.h"

#include "app/shell/navdeps.h"
#include "app/ui/theme.h"

namespace vesk {

namespace {
const QString kEmpty;
QColor primary() { return QColor::fromRgba(Theme::kBrand); }
} // namespace

DialogHandle showLoadingDialog() {
    AppDialog d;
    d.icon = DialogIcon::progress(4);
    d.hideDismissButton = true;
    d.barrierDismissible = false;
    d.escapeCloses = false;
    return DialogService::instance().open(d);
}

AppDialog buildOperationSucceededDialog(const QString &operation) {
    AppDialog d;
    d.icon = DialogIcon::glyph(kGlyphCheck, 60, primary());
    d.title = navTranslate(operation + QStringLiteral("_success_title"));
    d.message = navTranslate(operation + QStringLiteral("_success_msg"), kEmpty);
    return d;
}

AppDialog buildOperationFailedDialog(const QString &operation) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = navTranslate(operation + QStringLiteral("_failed_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = navTranslate(operation + QStringLiteral("_failed_msg"), kEmpty);
    return d;
}

AppDialog buildRepairSuccessDialog() {
    AppDialog d;
    d.icon = DialogIcon::glyph(kGlyphCheck, 60, primary());
    d.title = navTranslate(QStringLiteral("repair_network_success_title"));
    d.message = navTranslate(QStringLiteral("repair_network_succes_desc"), kEmpty);
    return d;
}

AppDialog buildRepairNetworkDialog() {
    AppDialog d;
    d.title = navTranslateFirst({QStringLiteral("repair_network_title"), QStringLiteral("repair_network")});
    d.message = navTranslate(QStringLiteral("repair_network_desc"), kEmpty);
    d.showCloseIcon = true;
    d.dismissText = navTranslate(QStringLiteral("repair_network"));
    return d;
}

AppDialog buildNoticeListDialog(const QString &homeNotice, const QString &shopNotice) {
    AppDialog d;
    d.title = navTranslate(QStringLiteral("notice_contact_title"));
    for (const QString &n : {homeNotice, shopNotice})
        if (!n.isEmpty()) d.messages << n;
    if (d.messages.isEmpty()) d.messages << navTranslate(QStringLiteral("no_notice"));
    d.messageAlign = AppDialog::Align::Start;
    return d;
}

AppDialog DeviceLoggedOutDialog() {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = navTranslate(QStringLiteral("device_logged_out_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = navTranslate(QStringLiteral("device_logged_out_msg"));
    return d;
}

} // namespace vesk
