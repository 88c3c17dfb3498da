#pragma once
#include <QString>

namespace vesk {
// Hands a plain step text to the development logger; a release build writes nothing.
void logMessage(const QString &message);
} // namespace vesk
