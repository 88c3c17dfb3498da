#pragma once
#include <QString>

namespace vesk::test {

// Writes a copy of config/vesk.dev.conf into `dir` for a whole-process test:
// the discovery tables name only `builtinHosts` (the development tables point
// at other loopback ports) and the file's relative paths become absolute.
// Returns the new file's path, empty on failure.
QString writeTestDeploymentSettings(const QString &dir, const QString &builtinHosts);

} // namespace vesk::test
