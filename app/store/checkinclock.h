#pragma once
#include "app/foundation/apitext.h"

#include <QObject>

#include <chrono>

namespace vesk {

// The wall clock the check-in button measures its day against. Whole-process
// tests move it forward; a move is read like a return from suspend, so the
// waits are measured again at once.
class CheckInClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Instant now() const;
    void advance(std::chrono::seconds by);

Q_SIGNALS:
    void moved();

private:
    std::chrono::microseconds m_offset{0};
};

} // namespace vesk
