#include "app/ui/appdialog.h"


namespace vesk {

QStringList AppDialog::messageList() const {
    QStringList out;
    if (message && !message->isEmpty()) out << *message;
    // An empty entry of the list keeps its place (and its dividers): it
    // stands for a message that had no text.
    out << messages;
    return out;
}

bool AppDialog::hasDoNotShowAgainRow() const {
    return doNotShowAgainValue.has_value() && doNotShowAgainLabel.has_value() && bool(onDoNotShowAgainChanged);
}

} // namespace vesk
