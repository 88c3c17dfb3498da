#pragma once
#include "app/ui/appdialog.h"

namespace vesk {

// The consent dialog: the policy as HTML or plain text, and only the agree
// button (result true). Back and escape never close it; with
// barrierDismissible off a tap outside does not either.
ConfirmDialog buildPrivacyPolicyDialog(bool barrierDismissible = true);

// The preference "privacyPolicyAgreed"; false when unset.
bool loadPrivacyPolicyAgreed();

} // namespace vesk
