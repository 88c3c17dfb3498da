/*
 * Gathers log lines through an observer that the constructor sets and the destructor empties.
 */
#pragma once
#include "app/foundation/logsink.h"

#include <QStringList>

namespace vesk::test {

// Collects what the application logs while it lives.
class LogCapture {
public:
    LogCapture() {
        setLogObserver([this](const QString &line) { lines << line; });
    }
    ~LogCapture() { setLogObserver({}); }
    // The observer captures this object's address, so it must not be copied.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool contains(const QString &text) const { return lines.join(QLatin1Char('\n')).contains(text); }

    QStringList lines;
};

} // namespace vesk::test
