#pragma once
#include <QString>

namespace vesk {

// Where the tunnel core library lives: the library folder beside the
// executable's resolved folder ("<bin>/../lib/libcore.so"). The application
// binds it from here, the runner hands it to the helper as the first argument
// of every command, and the helper accepts this one path only.
QString coreLibraryPath();
// The same rule for any executable folder (the helper applies it to its own).
QString coreLibraryPathFor(const QString &executableDir);

} // namespace vesk
