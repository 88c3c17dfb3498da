/*
 * Sends a D-Bus call and suspends the coroutine until its watcher reports the end, unless the call
 * has already finished.
 */
#include "platform/dbuscall.h"

#include <QCoro/QCoroSignal>
#include <QDBusPendingCallWatcher>

namespace vesk {

QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage call, int timeoutMs) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

} // namespace vesk
