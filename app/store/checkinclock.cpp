/*
 * Reads the system clock plus an offset that advance() adds to and announces through moved().
 */
#include "app/store/checkinclock.h"

namespace vesk {

Instant CheckInClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()) + m_offset;
}

void CheckInClock::advance(std::chrono::seconds by) {
    m_offset += by;
    emit moved();
}

} // namespace vesk
