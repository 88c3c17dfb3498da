#include "app/ui/appdialog.h"

#include "app/shell/navdeps.h"

namespace vesk {

QStringList AppDialog::messageList() const {
    QStringList out;
    if (message && !message->isEmpty()) out << *message;
    for (const QString &m : messages)
        if (!m.isEmpty()) out << m;
    return out;
}

bool AppDialog::hasDoNotShowAgainRow() const {
    return doNotShowAgainValue.has_value() && doNotShowAgainLabel.has_value() && bool(onDoNotShowAgainChanged);
}

QString AppDialog::dismissLabel() const { return dismissText ? *dismissText : navTranslate(QStringLiteral("popup_dismiss")); }

QString ConfirmDialog::confirmText() const { return confirmLabel ? *confirmLabel : navTranslate(QStringLiteral("confirm")); }

QString ConfirmDialog::cancelText() const { return cancelLabel ? *cancelLabel : navTranslate(QStringLiteral("cancel")); }

} // namespace vesk
