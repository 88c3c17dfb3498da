#include "app/content/warningdialog.h"

namespace vesk {

namespace {
constexpr QRgb kWarningYellow = 0xFFFBC02D;
constexpr int kGlyphWarning = 0xE002;
} // namespace

AppDialog buildWarningDialog(const QString &title, const QString &message) {
    const QColor yellow = QColor::fromRgba(kWarningYellow);
    AppDialog dialog;
    dialog.icon = DialogIcon::glyph(kGlyphWarning, 60, yellow);
    dialog.title = title;
    dialog.titleColor = yellow;
    dialog.message = message;
    return dialog;
}

} // namespace vesk
