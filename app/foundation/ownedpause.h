#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace vesk {

// A pause that lives as long as its owner. When the owner is destroyed first
// the pause ends with WaitCancelled, as the owner goes: the work of an owner
// that died unwinds at its next pause instead of running on over freed
// objects, and its frames are freed. What that work holds across a pause
// must therefore not touch the owner on its way out (a scope guard over the
// owner's members, say): the owner is half destroyed by then.
// A coarse pause may end a few per cent early; a rule that asks for "at least"
// its duration pauses precisely.
QCoro::Task<> pauseFor(QObject &owner, std::chrono::milliseconds duration, Qt::TimerType type = Qt::CoarseTimer);

} // namespace vesk
