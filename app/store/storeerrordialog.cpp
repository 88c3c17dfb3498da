/*
 * Fills in a dialog without opening it; both texts are used as given, so the caller translates
 * them first.
 */
#include "app/store/storeerrordialog.h"

#include "app/ui/dialogbuilders.h"

namespace vesk {

AppDialog buildStoreErrorDialog(const QString &title, const QString &message) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = title;
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = message;
    return d;
}

} // namespace vesk
