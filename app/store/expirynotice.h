#pragma once
#include <QString>

#include <chrono>

namespace vesk {

class AccountController;
class LocalisationController;
class SnackBar;

// Whether a plan's end is near enough to be announced: a signed-in user of a
// type other than "free" with 7 whole days or fewer left (none left counts).
bool expiryNoticeDue(bool signedIn, const QString &type, std::chrono::milliseconds timeLeft);

// The home screen's notice of a paid plan ending soon: 10 seconds on red.
// Nothing when none is due.
void showExpiryNotice(const AccountController &account, SnackBar &snackBar, const LocalisationController &l10n);

} // namespace vesk
