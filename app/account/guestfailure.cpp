/*
 * Maps the server's reason for refusing a guest request to a message key and a used-up mark
 * through a fixed table.
 */
#include "app/account/guestfailure.h"

namespace vesk {

GuestFailure guestFailureFor(const QString &reason) {
    static const QString kOff = QStringLiteral("guest_mode_off_msg");
    static const QString kLimit = QStringLiteral("guest_mode_limit_reached");
    struct Row {
        const char *reason;
        const QString &key;
        bool marksUsed;
    };
    static const Row rows[] = {
        {"not connect redis", kOff, false},   {"not found pid", kOff, false},
        {"record not found", kOff, false},    {"invalid client ip", kLimit, false},
        {"invalid request", kLimit, false},   {"over limit guest", kLimit, true},
    };
    for (const Row &row : rows)
        if (reason == QLatin1String(row.reason)) return GuestFailure{row.key, row.marksUsed};
    // An unlisted reason, even one differing only in case, gets no key and leaves guest mode
    // unused.
    return GuestFailure{};
}

} // namespace vesk
