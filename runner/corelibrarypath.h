#pragma once
#include <QString>

namespace vesk {

// Where the tunnel core library lives: the library folder beside the
// executable's folder ("<bin>/../lib/libcore.so"). The helper accepts this one
// path only; it is the first argument of every helper command.
QString coreLibraryPath();
// The same rule for any executable folder (the helper applies it to its own).
QString coreLibraryPathFor(const QString &executableDir);

} // namespace vesk
