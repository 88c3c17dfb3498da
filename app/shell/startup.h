#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

// The library's entry point: starts the start-up sequence and returns at once.
void appMain();

QCoro::Task<> runStartup();
QCoro::Task<> registerServices();
QCoro::Task<> registerPreferences();

// The application-support folder; empty when the platform gave none.
QString appSupportPath();

// Called when start-up failed before the root view could run.
void showStartupFailure(const QString &reason);

} // namespace vesk
