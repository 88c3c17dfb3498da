#pragma once
#include "app/ui/appdialog.h"
#include "app/ui/dialogservice.h"
#include "app/ui/materialicons.h"

namespace vesk {

class LocalisationController;

inline constexpr QRgb kErrorRed = 0xFFF44336;
inline const QString kErrorPicture = QStringLiteral("assets/images/icons/error.png");

// Shows the spinner dialog nothing inside can close; close it through the
// returned handle when the work is done.
DialogHandle showLoadingDialog(DialogService &dialogs);

AppDialog buildOperationSucceededDialog(const LocalisationController &l10n, const QString &operation);
AppDialog buildOperationFailedDialog(const LocalisationController &l10n, const QString &operation);
AppDialog buildRepairSuccessDialog(const LocalisationController &l10n);
AppDialog buildRepairNetworkDialog(const LocalisationController &l10n);
AppDialog buildNoticeListDialog(const LocalisationController &l10n, const QString &homeNotice, const QString &shopNotice);
AppDialog DeviceLoggedOutDialog(const LocalisationController &l10n);
// Asks before a link from outside signs the user out.
ConfirmDialog buildLinkSignOutDialog(const LocalisationController &l10n);
// The error picture in red, the title of titleKey in red, the text of messageKey.
AppDialog buildErrorDialog(const LocalisationController &l10n, const QString &titleKey, const QString &messageKey);

} // namespace vesk
