/*
 * Prints each message to stderr and flushes it, but only when VESK_DEV_LOG is defined.
 */
#include "app/core/logsink.h"

#include <cstdio>

namespace vesk {
void logMessage(const QString &message) {
#ifdef VESK_DEV_LOG
    std::fprintf(stderr, "[vesk] %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
#else
    Q_UNUSED(message);
#endif
}
} // namespace vesk
