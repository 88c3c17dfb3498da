#pragma once
#include "app/ui/appdialog.h"

namespace vesk {

// A dialog under a warning glyph of size 60 in yellow (shade 700), titled in
// the same yellow: the settings' routing tip and the country page's notice.
AppDialog buildWarningDialog(const QString &title, const QString &message);

} // namespace vesk
