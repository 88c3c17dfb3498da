#pragma once
#include "app/ui/appdialog.h"

#include <QColor>
#include <QString>

namespace vesk {

class ConfigValues;
class LocalisationController;

// Results the account prompts and the guest offer close with, besides true
// (the dismiss button: registration) and none (closed otherwise).
inline const QString kPromptLogin = QStringLiteral("login");
inline const QString kPromptCode = QStringLiteral("code");
inline const QString kPromptGuest = QStringLiteral("guest");

// For a feature that needs an account: registration (true) or login ("login").
AppDialog AccountRequiredDialog(const LocalisationController &l10n, QColor barrier);
// For a user who holds a guest account: registration (true) or login ("login").
AppDialog GuestStatusDialog(const LocalisationController &l10n);
// A refused guest request, with the message its reason maps to.
AppDialog GuestFailedDialog(const LocalisationController &l10n, const QString &message);
// The configuration's "guest_mode_success_msg" when it has one.
AppDialog GuestSuccessDialog(const LocalisationController &l10n, const ConfigValues &config);
// The configuration's "guest_mode_off_msg" when it has one.
AppDialog GuestModeOffDialog(const LocalisationController &l10n, const ConfigValues &config);
// The trial ("guest"), login ("login") or registration ("code"), as a body of its own.
AppDialog GuestOfferDialog(const LocalisationController &l10n);

} // namespace vesk
