#pragma once
#include "app/backend/hostrecheck.h"

namespace vesk::test {

// Network repair, reduced to a count.
class RecordingRepairer : public NetworkRepairer {
public:
    QCoro::Task<> repairNetwork() override {
        ++repairs;
        co_return;
    }

    int repairs = 0;
};

} // namespace vesk::test
