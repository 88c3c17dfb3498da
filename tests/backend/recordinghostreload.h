#pragma once
#include "app/backend/hostrecheck.h"

#include <stdexcept>

namespace vesk::test {

// The reload after a host change as the features would run it, reduced to a
// count; told to, it fails the way an unreadable stored user does.
class RecordingHostReload : public HostReload {
public:
    QCoro::Task<> reloadForNewHost() override {
        ++reloads;
        if (failing) throw std::runtime_error("stored user unreadable");
        co_return;
    }

    int reloads = 0;
    bool failing = false;
};

} // namespace vesk::test
