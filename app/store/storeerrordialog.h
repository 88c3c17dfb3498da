#pragma once
#include "app/ui/appdialog.h"

#include <QString>

namespace vesk {

// The dialogs of the in-app purchase path: the error picture and a red title.
AppDialog buildStoreErrorDialog(const QString &title, const QString &message);

} // namespace vesk
