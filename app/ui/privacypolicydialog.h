#pragma once
#include "app/ui/appdialog.h"

namespace vesk {

class ConfigValues;
class LocalisationController;
class Preferences;

// The consent dialog: the policy as HTML or plain text, and only the agree
// button (result true). Back and escape never close it; with
// barrierDismissible off a tap outside does not either.
ConfirmDialog buildPrivacyPolicyDialog(const LocalisationController &l10n, const ConfigValues &config,
                                        bool barrierDismissible = true);

// The preference "privacyPolicyAgreed"; false when unset.
bool loadPrivacyPolicyAgreed(const Preferences &prefs);

} // namespace vesk
