#pragma once
#include <QString>

#include <optional>

namespace vesk {

// What a refused guest request tells the user, read from the server's reason.
struct GuestFailure {
    // The localisation key of the message; none: the reason is shown as sent.
    std::optional<QString> messageKey;
    // Whether the refusal uses up guest mode on this device (preference "guest").
    bool marksGuestUsed = false;
};

// The reason is matched exactly, as the server sends it.
GuestFailure guestFailureFor(const QString &reason);

} // namespace vesk
