/*
 * Turns a byte count into a short text by picking the power of 1024 and rounding.
 */
#include "app/account/formatbytes.h"

#include <cmath>

namespace vesk {

std::optional<QString> formatBytes(double bytes) {
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    if (!std::isfinite(bytes)) return std::nullopt;
    int index = 0;
    // 1536 gives index 1 and 1.5, shown as "2 KB"; 0.5 gives -1, raised to 0.
    if (bytes > 0) index = int(std::floor(std::log(bytes) / std::log(1024.0)));
    if (index < 0) index = 0;
    if (index >= int(std::size(units))) return std::nullopt;
    const double scaled = bytes / std::pow(1024.0, index);
    return QString::number(qint64(std::llround(scaled))) + QLatin1Char(' ') + QLatin1String(units[index]);
}

} // namespace vesk
