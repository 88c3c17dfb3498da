#pragma once
#include <QString>

#include <functional>

namespace vesk {

// Hands a plain step text to the development logger. Texts are dropped until
// the logger exists (service registration creates it); a release build's
// logger writes nothing.
void logMessage(const QString &message);

// Creates the logger once; later calls do nothing.
void createLogger();
bool loggerCreated();

// Tests watch the lines the logger receives; an empty function stops it.
void setLogObserver(std::function<void(const QString &)> observer);

} // namespace vesk
