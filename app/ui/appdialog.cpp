#include "app/ui/appdialog.h"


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

} // namespace vesk
