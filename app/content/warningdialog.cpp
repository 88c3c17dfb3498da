/*
 * Builds the description of a warning dialog and leaves showing it to the caller.
 */
#include "app/content/warningdialog.h"
#include "app/ui/materialicons.h"

namespace vesk {

namespace {
// The leading FF is full opacity, which fromRgba() takes from the value.
constexpr QRgb kWarningYellow = 0xFFFBC02D;
} // namespace

AppDialog buildWarningDialog(const QString &title, const QString &message) {
    const QColor yellow = QColor::fromRgba(kWarningYellow);
    AppDialog dialog;
    dialog.icon = DialogIcon::glyph(MaterialIcon::Warning, 60, yellow);
    dialog.title = title;
    dialog.titleColor = yellow;
    dialog.message = message;
    return dialog;
}

} // namespace vesk
