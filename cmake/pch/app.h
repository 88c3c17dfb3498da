// Precompiled for the application library's layers: core.h, the coroutine
// headers every awaited operation uses and the QML registration macros.
#pragma once
#include "core.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QtQml/qqmlregistration.h>
