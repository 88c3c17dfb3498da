#pragma once
#include <QCoro/QCoroTask>

namespace vesk {

// Finds the user's country from the public address and makes it the current
// one; the connection feature provides it. Never fails towards its callers.
class CountryDetector {
public:
    virtual ~CountryDetector() = default;
    virtual QCoro::Task<> detectCountry() = 0;
};

} // namespace vesk
