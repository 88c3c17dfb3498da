#pragma once
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace vesk {

// A pause that lives as long as its owner. When the owner is destroyed first
// the awaiting coroutine is never resumed, so the work of an owner that died
// stops at its next pause instead of running on over freed objects. (The same
// holds for any wait on a signal of an object the owner holds as a child.)
QCoro::Task<> pauseFor(QObject &owner, std::chrono::milliseconds duration);

} // namespace vesk
