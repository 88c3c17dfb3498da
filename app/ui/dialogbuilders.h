#pragma once
#include "app/ui/appdialog.h"
#include "app/ui/dialogservice.h"

namespace vesk {

inline constexpr QRgb kErrorRed = 0xFFF44336;
inline constexpr int kGlyphCheck = 0xE159;
inline const QString kErrorPicture = QStringLiteral("assets/images/icons/error.png");

// Shows the spinner dialog nothing inside can close; close it through the
// returned handle when the work is done.
DialogHandle showLoadingDialog();

AppDialog buildOperationSucceededDialog(const QString &operation);
AppDialog buildOperationFailedDialog(const QString &operation);
AppDialog buildRepairSuccessDialog();
AppDialog buildRepairNetworkDialog();
AppDialog buildNoticeListDialog(const QString &homeNotice, const QString &shopNotice);
AppDialog DeviceLoggedOutDialog();

} // namespace vesk
