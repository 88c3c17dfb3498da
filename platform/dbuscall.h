#pragma once
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

namespace vesk {

// Sends a method call and awaits its answer without blocking the event loop
// (a blocking call would stall every peer served from this thread). The
// answer is the reply or an error message: a missing service, a refusal and
// the time-out alike. Never throws.
QCoro::Task<QDBusMessage> callDBus(QDBusConnection bus, QDBusMessage call, int timeoutMs);

} // namespace vesk
