/*
 * Passes each message through secret removal and hands the result to an optional observer and, in
 * development log builds, to stderr. Messages sent before createLogger are dropped, not queued.
 */
#include "app/foundation/logsink.h"

#include "app/foundation/secrettext.h"

#include <QDateTime>

#include <cstdio>

namespace vesk {

namespace {
bool g_created = false;
std::function<void(const QString &)> g_observer;

#if defined(VESK_DEV_LOG) && defined(VESK_RELEASE)
#error "a release build writes no development log"
#endif

#ifdef VESK_DEV_LOG
constexpr int kLineLength = 120;

void writeLine(const QString &message) {
    // One header per message; long texts continue on indented lines.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    QString text = QStringLiteral("[vesk %1] ").arg(stamp) + message;
    const QString indent(4, QLatin1Char(' '));
    bool first = true;
    while (!text.isEmpty()) {
        // The header counts towards the first line and the indent towards the others, so none
        // exceeds 120 characters: a 300-character text splits into 120, 116 and 64.
        const int room = first ? kLineLength : kLineLength - int(indent.size());
        const QString part = text.left(room);
        text.remove(0, part.size());
        std::fprintf(stderr, "%s%s\n", first ? "" : qPrintable(indent), part.toLocal8Bit().constData());
        first = false;
    }
    std::fflush(stderr);
}
#endif
} // namespace

void createLogger() { g_created = true; }
bool loggerCreated() { return g_created; }
void setLogObserver(std::function<void(const QString &)> observer) { g_observer = std::move(observer); }

void logMessage(const QString &text) {
    if (!g_created) return;
    // Error texts may quote what a request carried; none of it is logged.
    const QString message = withoutSecrets(text);
    // The observer gets the cleaned text, whole and without the time stamp, even in builds that
    // print nothing.
    if (g_observer) g_observer(message);
#ifdef VESK_DEV_LOG
    writeLine(message);
#endif
}

} // namespace vesk
