#pragma once
#include <QString>

namespace vesk {

// The Material Icons code point of a menu icon name (lookupMenuIcon), or
// the fallback when nothing matches.
int menuIconCodePoint(const QString &name, int fallback);

} // namespace vesk
