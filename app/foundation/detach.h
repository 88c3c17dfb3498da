#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

// Starts a task without awaiting it. Whatever it throws is caught here and
// handed to reportAsyncError, so no exception ever crosses the event loop.
void detach(QCoro::Task<> task);

// The handler of every error that escapes an unawaited operation.
void reportAsyncError(const QString &error);

} // namespace vesk
