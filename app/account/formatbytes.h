#pragma once
#include <QString>

#include <optional>

namespace vesk {

// A byte count in the units B to YB, powers of 1024, no decimals; none when
// the value lies beyond the last unit (or is not a number).
std::optional<QString> formatBytes(double bytes);

} // namespace vesk
