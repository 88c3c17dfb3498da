/*
 * Works out from the plan time left whether a warning is due, and shows it with the number of
 * days.
 */
#include "app/store/expirynotice.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/snackbar.h"

namespace vesk {

namespace {
// Both steps round toward zero: 7 days and 23 hours are 191 hours, which give 7 and are still due,
// while 192 hours give 8.
qint64 wholeDays(std::chrono::milliseconds left) { return std::chrono::duration_cast<std::chrono::hours>(left).count() / 24; }
} // namespace

bool expiryNoticeDue(bool signedIn, const QString &type, std::chrono::milliseconds timeLeft) {
    return signedIn && wholeDays(timeLeft) <= 7 && type != QLatin1String("free");
}

void showExpiryNotice(const AccountController &account, SnackBar &snackBar, const LocalisationController &l10n) {
    const auto &user = account.current();
    // A missing user or an empty type is read as "free", for which no notice is due.
    const QString type = user && !user->type.isEmpty() ? user->type : QStringLiteral("free");
    const std::chrono::milliseconds left = account.planTimeLeft();
    if (!expiryNoticeDue(account.isSignedIn(), type, left)) return;
    snackBar.show(l10n.translate(QStringLiteral("expiry_notice"), {{QStringLiteral("days"), wholeDays(left)}}), std::chrono::seconds(10),
                  QColor::fromRgba(kErrorRed));
}

} // namespace vesk
